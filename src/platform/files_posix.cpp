// SPDX-License-Identifier: Apache-2.0
// Files, names and errors on POSIX systems: descriptors as the system gives them, strerror's
// texts.
#include "platform/files.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

namespace platform {

int wait_until_writable(int fd) noexcept {
  pollfd watched{fd, POLLOUT, 0};
  while (::poll(&watched, 1, -1) < 0) {
    if (errno != EINTR) return errno;
  }
  // Also on POLLERR or POLLHUP: the next write meets the error and reports it.
  return 0;
}

namespace {

/// Opens `name` with `flags`; a name holding a NUL byte names no file the system can open.
/// The file never takes descriptor 0, 1 or 2: when one of them was closed at start, writes meant
/// for standard output or reports meant for standard error must fail, not land in the file.
int open_name(const std::string& name, int flags) noexcept {
  if (name.find('\0') != std::string::npos) return -ENOENT;
  int fd = -1;
  do {
    fd = ::open(name.c_str(), flags | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -errno;
  if (fd > STDERR_FILENO) return fd;
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  const int error_number = errno;
  ::close(fd);
  return moved < 0 ? -error_number : moved;
}

void fill(file_info& info, const struct stat& status) {
  info.kind = S_ISREG(status.st_mode)   ? file_kind::regular
              : S_ISDIR(status.st_mode) ? file_kind::directory
                                        : file_kind::other;
  info.size = status.st_size > 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
  info.id = {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

}  // namespace

int open_for_reading(const std::string& name) noexcept { return open_name(name, O_RDONLY); }

int open_null_device() noexcept { return open_name("/dev/null", O_RDWR); }

int open_pipe(int& read_end, int& write_end) noexcept {
  int ends[2];
  if (::pipe(ends) != 0) return errno;
  // As open_name: close-on-exec, and never descriptor 0, 1 or 2.
  for (int& end : ends) {
    const int moved = ::fcntl(end, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    const int error_number = errno;
    ::close(end);
    end = moved < 0 ? -error_number : moved;
  }
  if (ends[0] < 0 || ends[1] < 0) {
    const int error_number = ends[0] < 0 ? -ends[0] : -ends[1];
    for (const int end : ends) {
      if (end >= 0) ::close(end);
    }
    return error_number;
  }
  read_end = ends[0];
  write_end = ends[1];
  return 0;
}

int open_for_writing(const std::string& name) noexcept {
  return open_name(name, O_WRONLY | O_CREAT | O_TRUNC);
}

std::ptrdiff_t read(int fd, char* into, std::size_t count) noexcept {
  for (;;) {
    const ssize_t n = ::read(fd, into, count);
    if (n >= 0) return n;
    if (errno != EINTR) return -errno;
  }
}

std::ptrdiff_t read_at(int fd, char* into, std::size_t count, std::uint64_t offset) noexcept {
  for (;;) {
    const ssize_t n = ::pread(fd, into, count, static_cast<off_t>(offset));
    if (n >= 0) return n;
    if (errno != EINTR) return -errno;
  }
}

std::ptrdiff_t write(int fd, const char* bytes, std::size_t count) noexcept {
  for (;;) {
    const ssize_t n = ::write(fd, bytes, count);
    if (n >= 0) return n;
    if (errno != EINTR) return -errno;
  }
}

int close(int fd) noexcept { return ::close(fd) == 0 ? 0 : errno; }

int info_of(int fd, file_info& info) noexcept {
  struct stat status {};
  if (::fstat(fd, &status) != 0) return errno;
  fill(info, status);
  return 0;
}

int info_of_name(const std::string& name, file_info& info) noexcept {
  if (name.find('\0') != std::string::npos) return ENOENT;
  struct stat status {};
  if (::stat(name.c_str(), &status) != 0) return errno;
  fill(info, status);
  return 0;
}

int link_target(const std::string& name, std::string& target) {
  if (name.find('\0') != std::string::npos) return ENOENT;
  struct stat info {};
  if (::lstat(name.c_str(), &info) != 0) return errno;
  if (!S_ISLNK(info.st_mode)) return EINVAL;
  target.assign(static_cast<std::size_t>(info.st_size) + 1, '\0');
  const ssize_t size = ::readlink(name.c_str(), target.data(), target.size());
  if (size < 0) return errno;
  if (static_cast<std::size_t>(size) >= target.size()) return ENOENT;  // changed while looked at
  target.resize(static_cast<std::size_t>(size));
  return 0;
}

bool is_absolute(std::string_view name) noexcept { return name.starts_with('/'); }

int may_write(const std::string& name) noexcept {
  return ::access(name.c_str(), W_OK) == 0 ? 0 : errno;
}

int may_create_in(const std::string& directory) noexcept {
  return ::access(directory.c_str(), W_OK) == 0 ? 0 : errno;
}

int change_directory(const std::string& directory) noexcept {
  return ::chdir(directory.c_str()) == 0 ? 0 : errno;
}

bool is_terminal(int fd) noexcept { return ::isatty(fd) == 1; }

std::string_view name_separators() noexcept { return "/"; }

bool same_base_name(std::string_view a, std::string_view b) noexcept { return a == b; }

std::string error_text(int error_number) { return std::strerror(error_number); }

void ignore_write_signals() noexcept {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace platform
