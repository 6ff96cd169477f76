// SPDX-License-Identifier: Apache-2.0
// Files on Windows: the table of open files and the calls on them.
//
// Files are opened and named through the wide-character calls, the names converted from the
// UTF-8 the program works in; every read and write goes to the handle as it is, so no byte is
// changed on the way (no CR added before an LF, no end of data at a Ctrl-Z).

#include "platform/files.h"

#include <windows.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/files_windows.h"

namespace platform {
namespace {

using windows::checked_name;
using windows::error_number_of;
using windows::last_error;

/// The descriptors of open files: index 3 and up of this table, as a C library keeps them. A slot
/// is taken with one exchange, so that the writer thread may close a file while the converting
/// thread opens another.
constexpr int first_file = 3;
std::array<std::atomic<HANDLE>, 4096> handles{};

HANDLE handle_of(int fd) noexcept {
  switch (fd) {
    case 0:
      return ::GetStdHandle(STD_INPUT_HANDLE);
    case 1:
      return ::GetStdHandle(STD_OUTPUT_HANDLE);
    case 2:
      return ::GetStdHandle(STD_ERROR_HANDLE);
    default:
      break;
  }
  if (fd < first_file || static_cast<std::size_t>(fd) >= handles.size()) return nullptr;
  return handles[static_cast<std::size_t>(fd)].load(std::memory_order_acquire);
}

/// Takes a descriptor for `file`; minus EMFILE, with `file` closed, when all are in use.
int adopt(HANDLE file) noexcept {
  for (std::size_t i = first_file; i < handles.size(); ++i) {
    HANDLE expected = nullptr;
    if (handles[i].compare_exchange_strong(expected, file, std::memory_order_acq_rel)) {
      return static_cast<int>(i);
    }
  }
  ::CloseHandle(file);
  return -EMFILE;
}

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool is_directory(const std::wstring& wide) noexcept {
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

/// Whether a directory of the name `wide` is an existing file that is no directory.
bool names_file_as_directory(const std::wstring& wide) noexcept {
  try {
    for (std::size_t end = wide.find_first_of(L"/\\"); end != std::wstring::npos;
         end = wide.find_first_of(L"/\\", end + 1)) {
      if (end == 0 || wide[end - 1] == L':' || wide[end - 1] == L'/' || wide[end - 1] == L'\\') {
        continue;  // the root, a drive, or a doubled separator
      }
      const DWORD attributes = ::GetFileAttributesW(wide.substr(0, end).c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return true;
      }
    }
  } catch (...) {
    // Only memory for a part of the name can fail: the error stays the system's.
  }
  return false;
}

/// Minus the error of a failed CreateFileW of `wide`: a directory, which Windows refuses to open
/// as a file, is told apart from a file that may not be opened, and a name that goes on below a
/// file gives ENOTDIR, as on POSIX, where Windows finds no path.
int open_error(const std::wstring& wide) noexcept {
  const DWORD code = ::GetLastError();
  if (code == ERROR_ACCESS_DENIED && is_directory(wide)) return -EISDIR;
  if (code == ERROR_PATH_NOT_FOUND && names_file_as_directory(wide)) return -ENOTDIR;
  return -error_number_of(code);
}

int info_of_handle(HANDLE file, file_info& info) noexcept {
  const DWORD type = ::GetFileType(file);
  if (type == FILE_TYPE_UNKNOWN && ::GetLastError() != NO_ERROR) return last_error();
  if (type != FILE_TYPE_DISK) {
    // A console, pipe or device: each handle counts as a file of its own.
    info.kind = file_kind::other;
    info.size = 0;
    info.id = {~std::uint64_t{0}, reinterpret_cast<std::uintptr_t>(file)};
    return 0;
  }
  BY_HANDLE_FILE_INFORMATION about{};
  if (!::GetFileInformationByHandle(file, &about)) return last_error();
  info.kind = (about.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? file_kind::directory
                                                                       : file_kind::regular;
  info.size = std::uint64_t{about.nFileSizeHigh} << 32 | about.nFileSizeLow;
  info.id = {about.dwVolumeSerialNumber,
             std::uint64_t{about.nFileIndexHigh} << 32 | about.nFileIndexLow};
  return 0;
}

/// Opens `name` with `access` only to look at it: 0 and the handle, or the error number.
int open_to_look(const std::string& name, DWORD access, HANDLE& file) noexcept {
  std::wstring wide;
  if (const int error_number = checked_name(name, wide)) return error_number;
  file = ::CreateFileW(wide.c_str(), access, share_all, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return -open_error(wide);
  return 0;
}

}  // namespace

int wait_until_writable(int fd) noexcept {
  // A handle of Windows is never non-blocking: a write that took nothing is only retried.
  static_cast<void>(fd);
  ::Sleep(1);
  return 0;
}

int open_for_reading(const std::string& name) noexcept {
  std::wstring wide;
  if (const int error_number = checked_name(name, wide)) return -error_number;
  const HANDLE file = ::CreateFileW(wide.c_str(), GENERIC_READ, share_all, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return open_error(wide);
  return adopt(file);
}

int open_null_device() noexcept {
  const HANDLE file = ::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, share_all, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return -last_error();
  return adopt(file);
}

int open_pipe(int& read_end, int& write_end) noexcept {
  HANDLE reader = nullptr;
  HANDLE writer = nullptr;
  if (!::CreatePipe(&reader, &writer, nullptr, 0)) return last_error();
  const int r = adopt(reader);
  if (r < 0) {
    ::CloseHandle(writer);
    return -r;
  }
  const int w = adopt(writer);
  if (w < 0) {
    static_cast<void>(close(r));
    return -w;
  }
  read_end = r;
  write_end = w;
  return 0;
}

int open_for_writing(const std::string& name) noexcept {
  std::wstring wide;
  if (const int error_number = checked_name(name, wide)) return -error_number;
  // Opened, then emptied: an existing file keeps its attributes, as on POSIX.
  const HANDLE file = ::CreateFileW(wide.c_str(), GENERIC_WRITE, share_all, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return open_error(wide);
  if (::GetFileType(file) == FILE_TYPE_DISK && !::SetEndOfFile(file)) {
    const int error_number = last_error();
    ::CloseHandle(file);
    return -error_number;
  }
  return adopt(file);
}

std::ptrdiff_t read(int fd, char* into, std::size_t count) noexcept {
  const HANDLE file = handle_of(fd);
  if (file == nullptr || file == INVALID_HANDLE_VALUE) return -EBADF;
  DWORD got = 0;
  const auto asked = static_cast<DWORD>(count < (1u << 30) ? count : (1u << 30));
  if (::ReadFile(file, into, asked, &got, nullptr)) return static_cast<std::ptrdiff_t>(got);
  const DWORD code = ::GetLastError();
  if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) return 0;  // the writer is gone
  return -error_number_of(code);
}

std::ptrdiff_t read_at(int fd, char* into, std::size_t count, std::uint64_t offset) noexcept {
  const HANDLE file = handle_of(fd);
  if (file == nullptr || file == INVALID_HANDLE_VALUE) return -EBADF;
  // A read at an offset moves a synchronous handle's position: it is put back afterwards.
  LARGE_INTEGER position{};
  if (!::SetFilePointerEx(file, LARGE_INTEGER{}, &position, FILE_CURRENT)) return -last_error();
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  const auto asked = static_cast<DWORD>(count < (1u << 30) ? count : (1u << 30));
  const bool read = ::ReadFile(file, into, asked, &got, &at);
  const DWORD code = read ? ERROR_SUCCESS : ::GetLastError();
  ::SetFilePointerEx(file, position, nullptr, FILE_BEGIN);
  if (read || code == ERROR_HANDLE_EOF) return static_cast<std::ptrdiff_t>(got);
  return -error_number_of(code);
}

std::ptrdiff_t write(int fd, const char* bytes, std::size_t count) noexcept {
  const HANDLE file = handle_of(fd);
  if (file == nullptr || file == INVALID_HANDLE_VALUE) return -EBADF;
  DWORD put = 0;
  const auto asked = static_cast<DWORD>(count < (1u << 30) ? count : (1u << 30));
  if (::WriteFile(file, bytes, asked, &put, nullptr)) return static_cast<std::ptrdiff_t>(put);
  return -last_error();
}

int close(int fd) noexcept {
  if (fd < first_file || static_cast<std::size_t>(fd) >= handles.size()) return EBADF;
  const HANDLE file =
      handles[static_cast<std::size_t>(fd)].exchange(nullptr, std::memory_order_acq_rel);
  if (file == nullptr) return EBADF;
  return ::CloseHandle(file) ? 0 : last_error();
}

int info_of(int fd, file_info& info) noexcept {
  const HANDLE file = handle_of(fd);
  if (file == nullptr || file == INVALID_HANDLE_VALUE) return EBADF;
  return info_of_handle(file, info);
}

int info_of_name(const std::string& name, file_info& info) noexcept {
  HANDLE file = nullptr;
  // No access asked: a file that another program holds without sharing it is looked at too.
  if (const int error_number = open_to_look(name, 0, file)) return error_number;
  const int error_number = info_of_handle(file, info);
  ::CloseHandle(file);
  return error_number;
}

int may_write(const std::string& name) noexcept {
  HANDLE file = nullptr;
  // Opened for writing as the run opens it, but neither emptied nor written.
  if (const int error_number = open_to_look(name, GENERIC_WRITE, file)) return error_number;
  ::CloseHandle(file);
  return 0;
}

int may_create_in(const std::string& directory) noexcept {
  HANDLE file = nullptr;
  if (const int error_number = open_to_look(directory, FILE_ADD_FILE, file)) return error_number;
  ::CloseHandle(file);
  return 0;
}

bool is_terminal(int fd) noexcept {
  DWORD mode = 0;
  const HANDLE file = handle_of(fd);
  return file != nullptr && file != INVALID_HANDLE_VALUE && ::GetConsoleMode(file, &mode) != 0;
}

}  // namespace platform
