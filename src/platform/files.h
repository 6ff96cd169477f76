// SPDX-License-Identifier: Apache-2.0
#pragma once

// Files, names and the system's errors: the calls the program makes on files and descriptors,
// the current directory, the rules of file names, and the texts of the errors. One
// implementation per system (files_posix.cpp; files_windows*.cpp), chosen by the build; the
// other topics of the operating system are cpus.h and waits.h.
//
// A descriptor is a small number as on POSIX: 0, 1 and 2 are standard input, output and error,
// and a file opened here never takes one of them. An error is a number: the POSIX error number
// of its meaning (ENOENT, EACCES, ...), or one of the numbers below for what POSIX has no word
// for; error_text gives its text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

/// A file that another program holds open without sharing it (Windows).
inline constexpr int error_in_use = 1'000'001;
/// A name that the system keeps for a device, as CON or NUL (Windows).
inline constexpr int error_device_name = 1'000'002;

/// Waits until `fd` takes more output after a write that would have blocked; 0, or the
/// error number when the wait itself fails.
int wait_until_writable(int fd) noexcept;

/// What a file is.
enum class file_kind { regular, directory, other };

/// What tells one file from every other while it exists: the device and the file's number on it
/// (a volume's serial number and the file's index there on Windows).
struct file_id {
  std::uint64_t device = 0;
  std::uint64_t object = 0;
  friend bool operator==(const file_id&, const file_id&) = default;
};

/// What the system says about a file.
struct file_info {
  file_kind kind = file_kind::other;
  std::uint64_t size = 0;  ///< bytes of a regular file
  file_id id;
};

/// Opens the existing file `name` for reading, as bytes, not inherited by child processes; its
/// descriptor, or minus the error number. A name holding a NUL byte names no file.
int open_for_reading(const std::string& name) noexcept;

/// Creates the file `name`, or empties it, and opens it for writing, as bytes, not inherited;
/// its descriptor, or minus the error number.
int open_for_writing(const std::string& name) noexcept;

/// Opens the null device (/dev/null, NUL) for reading and writing, not inherited: a file that
/// takes every write and has no data. Its descriptor, or minus the error number.
int open_null_device() noexcept;

/// Makes a pipe, its ends not inherited: 0 and the descriptors of its ends, or the error number.
int open_pipe(int& read_end, int& write_end) noexcept;

/// Reads up to `count` bytes of `fd` into `into`: the bytes read, 0 at the end of the data, or
/// minus the error number. An interrupted read is made again.
std::ptrdiff_t read(int fd, char* into, std::size_t count) noexcept;

/// Reads up to `count` bytes of `fd` from byte `offset` of its file into `into`, leaving the
/// position of the next `read` where it was: the bytes read, 0 at the end of the file, or minus
/// the error number (a pipe has no offsets). An interrupted read is made again.
std::ptrdiff_t read_at(int fd, char* into, std::size_t count, std::uint64_t offset) noexcept;

/// Writes up to `count` bytes to `fd`: the bytes written, or minus the error number (EAGAIN
/// when a non-blocking descriptor is full). An interrupted write is made again.
std::ptrdiff_t write(int fd, const char* bytes, std::size_t count) noexcept;

/// Closes `fd`: 0, or the error number; the descriptor is free either way.
int close(int fd) noexcept;

/// Fills `info` with what the system says about the file open on `fd`: 0, or the error number.
int info_of(int fd, file_info& info) noexcept;

/// Reads the whole file `name` into `text`, at most `limit` bytes: 0, or the error number of
/// the open or of a read (EFBIG when the file holds more than `limit` bytes; `text` then holds
/// its first `limit` bytes).
int read_whole_file(const std::string& name, std::string& text, std::size_t limit);

/// Fills `info` with what the system says about the file `name` (a link's target), without
/// opening it for reading or writing: 0, or the error number.
int info_of_name(const std::string& name, file_info& info) noexcept;

/// Makes `target` the text of the symbolic link `name`: 0, or the error number (EINVAL when
/// `name` is no symbolic link).
int link_target(const std::string& name, std::string& target);

/// Whether `name` names a file without the current directory's help.
bool is_absolute(std::string_view name) noexcept;

/// Whether the existing file `name` could be opened for writing now, without opening or
/// changing it: 0, or the error number that the open would meet.
int may_write(const std::string& name) noexcept;

/// Whether a new file could be created in the directory `directory` now: 0, or the error number
/// that the create would meet.
int may_create_in(const std::string& directory) noexcept;

/// Makes `directory` the current directory: 0, or the error number.
int change_directory(const std::string& directory) noexcept;

/// True when `fd` is a terminal (a console on Windows).
bool is_terminal(int fd) noexcept;

/// The characters that separate the directories of a file name ("/", and "\" on Windows).
std::string_view name_separators() noexcept;

/// Whether the base names `a` and `b` name the same file in one directory (letters of another
/// case too, on Windows).
bool same_base_name(std::string_view a, std::string_view b) noexcept;

/// The system's text of `error_number`, as strerror gives it on Linux.
std::string error_text(int error_number);

/// Makes a closed pipe and a file-size limit refuse a write with an error instead of ending the
/// process with a signal, where the system has such signals.
void ignore_write_signals() noexcept;

}  // namespace platform
