// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

/// The services of the operating system that the program uses: files and descriptors, the
/// current directory, how many CPUs the process may use, a wait for a word to change, and the
/// texts of the system's errors. One implementation per system, chosen at build time; nothing
/// else includes a system header.
///
/// A descriptor is a small number as on POSIX: 0, 1 and 2 are standard input, output and error,
/// and a file opened here never takes one of them. An error is a number: the POSIX error number
/// of its meaning (ENOENT, EACCES, ...), or one of the numbers below for what POSIX has no word
/// for; error_text gives its text.
namespace textio::os {

/// A file that another program holds open without sharing it (Windows).
inline constexpr int error_in_use = 1'000'001;
/// A name that the system keeps for a device, as CON or NUL (Windows).
inline constexpr int error_device_name = 1'000'002;

/// The whole CPUs this process may run on at once: the CPUs its affinity allows, fewer when a
/// CPU quota of its control group (a job object's CPU rate on Windows) allows less; at least 1.
int usable_cpus() noexcept;

/// The CPU time all threads of the process have used so far.
std::chrono::nanoseconds process_cpu_time() noexcept;

/// Sleeps while `word` holds `seen`, until `wake_one` is called on it; may also return early
/// for no reason, so the caller looks at the word again.
void sleep_while(const std::atomic<std::uint32_t>& word, std::uint32_t seen) noexcept;

/// Wakes a thread sleeping in `sleep_while` on `word`, if there is one.
void wake_one(std::atomic<std::uint32_t>& word) noexcept;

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

}  // namespace textio::os
