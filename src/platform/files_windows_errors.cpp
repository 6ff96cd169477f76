// SPDX-License-Identifier: Apache-2.0
// Files, names and errors on Windows: the error numbers of the system's codes, and their texts.

#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/files.h"
#include "platform/files_windows.h"

namespace platform {
namespace {

/// Errors of Windows that have no POSIX meaning here: this plus the system's error code.
constexpr int windows_error_base = 2'000'000;

}  // namespace

namespace windows {

// Several codes fold into one number, so the Windows code can't be recovered from the result. A
// caller that must tell them apart looks at the raw code first, as open_error does for EISDIR and
// ENOTDIR.
int error_number_of(DWORD code) noexcept {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_NO_UNICODE_TRANSLATION:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
    case ERROR_DELETE_PENDING:
      return EACCES;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
      return error_in_use;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    // `read` takes ERROR_BROKEN_PIPE as the end of the data before it gets here; a failed `write`
    // does come through and gives EPIPE.
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
    case ERROR_PIPE_NOT_CONNECTED:
    case ERROR_BAD_PIPE:
      return EPIPE;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_CANT_RESOLVE_FILENAME:
      return ELOOP;
    case ERROR_INVALID_PARAMETER:
      return EINVAL;
    case ERROR_CRC:
    case ERROR_IO_DEVICE:
      return EIO;
    default:
      // The mask keeps the sum between 2'000'000 and 2'065'535: positive, so that callers can
      // return it negated, and clear of error_in_use and error_device_name. Code 21, for example,
      // becomes 2'000'021.
      return windows_error_base + static_cast<int>(code & 0xffff);
  }
}

// Call it straight after the failed call, before any cleanup: another system call, such as
// CloseHandle, may replace the thread's last error.
int last_error() noexcept { return error_number_of(::GetLastError()); }

}  // namespace windows

std::string error_text(int error_number) {
  // The texts of the GNU C library, so that a report reads the same on both systems.
  switch (error_number) {
    case ENOENT:
      return "No such file or directory";
    case EACCES:
      return "Permission denied";
    case EISDIR:
      return "Is a directory";
    case ENOTDIR:
      return "Not a directory";
    case EMFILE:
      return "Too many open files";
    case ENFILE:
      return "Too many open files in system";
    case ENOMEM:
      return "Cannot allocate memory";
    case ENOSPC:
      return "No space left on device";
    case EPIPE:
      return "Broken pipe";
    case EBADF:
      return "Bad file descriptor";
    case ENAMETOOLONG:
      return "File name too long";
    case EROFS:
      return "Read-only file system";
    case EEXIST:
      return "File exists";
    case ELOOP:
      return "Too many levels of symbolic links";
    case EINVAL:
      return "Invalid argument";
    case EIO:
      return "Input/output error";
    case EFBIG:
      return "File too large";
    case EAGAIN:
      return "Resource temporarily unavailable";
    case error_in_use:
      return "The file is open in another program";
    case error_device_name:
      return "The name is that of a device";
    default:
      break;
  }
  // Undoes the default case of error_number_of: 2'000'021 gives code 21 again. The base itself,
  // code 0, is left to the last return.
  if (error_number > windows_error_base) {
    const auto code = static_cast<DWORD>(error_number - windows_error_base);
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address through the cast
    // pointer, so it must be released with LocalFree. IGNORE_INSERTS leaves placeholders such as
    // %1 as they are, since no arguments are passed for them.
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
        reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string utf8;
    if (length > 0) {
      // The first call only measures, the second fills. As `length` leaves out the terminating
      // null, `size` does too, and none ends up in `utf8`.
      const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0,
                                             nullptr, nullptr);
      if (size > 0) {
        utf8.resize(static_cast<std::size_t>(size));
        ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), utf8.data(), size,
                              nullptr, nullptr);
      }
    }
    if (text != nullptr) ::LocalFree(text);
    // System messages usually end in a full stop and a line break: "Access is denied.\r\n" becomes
    // "Access is denied", which fits inside a report's line.
    while (!utf8.empty() && (utf8.back() == '\n' || utf8.back() == '\r' || utf8.back() == ' ' ||
                             utf8.back() == '.')) {
      utf8.pop_back();
    }
    // Empty when the system has no English text for the code or the conversion failed; the number
    // is then reported instead.
    if (!utf8.empty()) return utf8;
    return "Windows error " + std::to_string(code);
  }
  return "Unknown error " + std::to_string(error_number);
}

// Defined all the same, because files.h declares it for every system.
void ignore_write_signals() noexcept {
  // Windows has no such signals: a write to a pipe whose reader is gone fails with an error.
}

}  // namespace platform
