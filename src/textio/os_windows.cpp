#include <windows.h>

#include <array>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <string>
#include <thread>

#include "textio/os.h"

// Files are opened and named through the wide-character calls, the names converted from the
// UTF-8 the program works in; every read and write goes to the handle as it is, so no byte is
// changed on the way (no CR added before an LF, no end of data at a Ctrl-Z).

namespace textio::os {
namespace {

/// Errors of Windows that have no POSIX meaning here: this plus the system's error code.
constexpr int windows_error_base = 2'000'000;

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

/// The POSIX error number of the Windows error `code` where the meaning is the same, so that the
/// report reads as on Linux.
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
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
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
      return windows_error_base + static_cast<int>(code & 0xffff);
  }
}

int last_error() noexcept { return error_number_of(::GetLastError()); }

/// `name` in UTF-16; false when it is no UTF-8 or holds a NUL byte, a name no file can have.
bool wide_name(const std::string& name, std::wstring& wide) {
  if (name.empty() || name.find('\0') != std::string::npos) return false;
  const int size = static_cast<int>(name.size());
  const int length =
      ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(), size, nullptr, 0);
  if (length <= 0) return false;
  wide.resize(static_cast<std::size_t>(length));
  return ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(), size, wide.data(),
                               length) == length;
}

char upper(char c) noexcept { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool equal_ignoring_case(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}

/// Whether the part of a name between separators is one that Windows keeps for a device in every
/// directory: CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9, also with an extension or
/// trailing blanks ("nul.txt", "CON ").
bool device_part(std::string_view part) noexcept {
  part = part.substr(0, part.find('.'));
  while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
  for (const std::string_view device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
    if (equal_ignoring_case(part, device)) return true;
  }
  return part.size() == 4 && (equal_ignoring_case(part.substr(0, 3), "COM") ||
                              equal_ignoring_case(part.substr(0, 3), "LPT")) &&
         part[3] >= '1' && part[3] <= '9';
}

bool names_device(std::string_view name) noexcept {
  while (!name.empty()) {
    const std::size_t end = name.find_first_of("/\\");
    if (device_part(name.substr(0, end))) return true;
    if (end == std::string_view::npos) break;
    name.remove_prefix(end + 1);
  }
  return false;
}

/// The wide name of `name` for a call: 0, or the error that keeps any call from finding a file.
int checked_name(const std::string& name, std::wstring& wide) noexcept {
  try {
    if (!wide_name(name, wide)) return ENOENT;
  } catch (...) {
    return ENOMEM;
  }
  if (names_device(name)) return error_device_name;
  return 0;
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

/// Minus the error of a failed CreateFileW of `wide`: a directory, which Windows refuses to open
/// as a file, is told apart from a file that may not be opened.
int open_error(const std::wstring& wide) noexcept {
  const DWORD code = ::GetLastError();
  if (code == ERROR_ACCESS_DENIED && is_directory(wide)) return -EISDIR;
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

int usable_cpus() noexcept {
  int cpus = static_cast<int>(std::thread::hardware_concurrency());
  DWORD_PTR process_mask = 0;
  DWORD_PTR system_mask = 0;
  if (::GetProcessAffinityMask(::GetCurrentProcess(), &process_mask, &system_mask) &&
      process_mask != 0) {
    cpus = std::popcount(static_cast<std::uint64_t>(process_mask));
    // A job's hard cap on CPU time, in hundredths of a percent of all the system's CPUs.
    JOBOBJECT_CPU_RATE_CONTROL_INFORMATION rate{};
    constexpr DWORD hard_cap = JOB_OBJECT_CPU_RATE_CONTROL_ENABLE |
                               JOB_OBJECT_CPU_RATE_CONTROL_HARD_CAP;
    if (::QueryInformationJobObject(nullptr, JobObjectCpuRateControlInformation, &rate,
                                    sizeof rate, nullptr) &&
        (rate.ControlFlags & hard_cap) == hard_cap &&
        (rate.ControlFlags & JOB_OBJECT_CPU_RATE_CONTROL_WEIGHT_BASED) == 0) {
      const auto all = static_cast<std::uint64_t>(std::popcount(
          static_cast<std::uint64_t>(system_mask)));
      const auto allowed = static_cast<int>(std::uint64_t{rate.CpuRate} * all / 10000);
      if (allowed < cpus) cpus = allowed;
    }
  }
  return cpus < 1 ? 1 : cpus;
}

std::chrono::nanoseconds process_cpu_time() noexcept {
  FILETIME created{}, ended{}, kernel{}, user{};
  if (!::GetProcessTimes(::GetCurrentProcess(), &created, &ended, &kernel, &user)) return {};
  const auto ticks = [](const FILETIME& t) {  // 100-nanosecond units
    return static_cast<std::int64_t>((std::uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime);
  };
  return std::chrono::nanoseconds((ticks(kernel) + ticks(user)) * 100);
}

static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t) &&
                  std::atomic<std::uint32_t>::is_always_lock_free,
              "WaitOnAddress waits on the atomic's own four bytes");

void sleep_while(const std::atomic<std::uint32_t>& word, std::uint32_t seen) noexcept {
  // Returns at once when the word no longer holds `seen`, and may return spuriously.
  ::WaitOnAddress(const_cast<std::atomic<std::uint32_t>*>(&word), &seen, sizeof seen, INFINITE);
}

void wake_one(std::atomic<std::uint32_t>& word) noexcept { ::WakeByAddressSingle(&word); }

int wait_until_writable(int fd) noexcept {
  // A handle of Windows is never non-blocking: a write that took nothing is only retried.
  static_cast<void>(fd);
  ::Sleep(1);
  return 0;
}

int open_for_reading(const std::string& name) noexcept {
  std::wstring wide;
  if (const int error_number = checked_name(name, wide)) return -error_number;
  const HANDLE file =
      ::CreateFileW(wide.c_str(), GENERIC_READ, share_all, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return open_error(wide);
  return adopt(file);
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

int link_target(const std::string& name, std::string& target) {
  // Symbolic links are rare on Windows and need a privilege to make: none is looked into, and an
  // open that meets one is left to report what it meets.
  static_cast<void>(name);
  target.clear();
  return EINVAL;
}

bool is_absolute(std::string_view name) noexcept {
  return name.starts_with('/') || name.starts_with('\\') ||
         (name.size() >= 2 && name[1] == ':');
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

int change_directory(const std::string& directory) noexcept {
  std::wstring wide;
  try {
    if (!wide_name(directory, wide)) return ENOENT;
  } catch (...) {
    return ENOMEM;
  }
  return ::SetCurrentDirectoryW(wide.c_str()) ? 0 : last_error();
}

bool is_terminal(int fd) noexcept {
  DWORD mode = 0;
  const HANDLE file = handle_of(fd);
  return file != nullptr && file != INVALID_HANDLE_VALUE && ::GetConsoleMode(file, &mode) != 0;
}

std::string_view name_separators() noexcept { return "/\\"; }

bool same_base_name(std::string_view a, std::string_view b) noexcept {
  return equal_ignoring_case(a, b);
}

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
  if (error_number > windows_error_base) {
    const auto code = static_cast<DWORD>(error_number - windows_error_base);
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
        reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string utf8;
    if (length > 0) {
      const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr,
                                             0, nullptr, nullptr);
      if (size > 0) {
        utf8.resize(static_cast<std::size_t>(size));
        ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), utf8.data(), size,
                              nullptr, nullptr);
      }
    }
    if (text != nullptr) ::LocalFree(text);
    while (!utf8.empty() && (utf8.back() == '\n' || utf8.back() == '\r' ||
                             utf8.back() == ' ' || utf8.back() == '.')) {
      utf8.pop_back();
    }
    if (!utf8.empty()) return utf8;
    return "Windows error " + std::to_string(code);
  }
  return "Unknown error " + std::to_string(error_number);
}

void ignore_write_signals() noexcept {
  // Windows has no such signals: a write to a pipe whose reader is gone fails with an error.
}

}  // namespace textio::os
