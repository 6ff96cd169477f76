// SPDX-License-Identifier: Apache-2.0
#pragma once

// Runs of the program for tests: in-process with both output streams captured, and of the built
// executable the way a shell starts it, its standard streams connected as a test asks. The
// executable is started by fork and exec on POSIX (run_capture_posix.cpp), by CreateProcessW on
// Windows (run_capture_windows.cpp); the limits of a run_setup and `late_reader_pipe` are POSIX
// only.

#include <array>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

#include "textio/channel.h"

namespace testing_support {

/// What a run of the conversion left on standard output, standard error and as exit status.
struct run_outcome {
  int status = -1;
  std::string out;
  std::string err;
};

/// Runs the program in-process in the current directory with the command-line arguments `args`,
/// capturing both output streams; a conversion starts a writer thread as `writer` says.
run_outcome convert_here(std::vector<const char*> args = {},
                         textio::writer_thread writer = textio::writer_thread::when_it_pays);

/// Runs the zad2vorne executable in the current directory with standard output and standard
/// error connected to `out_path` and `err_path` (the same path shares one file), its address
/// space limited to `memory_limit` bytes when that is not 0. POSIX only.
run_outcome run_binary(const std::string& out_path, const std::string& err_path,
                       std::size_t memory_limit = 0);

/// How the executable's standard output or standard error is connected.
enum class stream_end {
  file,                 ///< a file in the current directory, captured after the run
  closed,               ///< no open descriptor, as after `>&-`
  pipe_without_reader,  ///< a pipe whose read end is closed before the start
};

/// Whether a run_setup may set limits (rlimits): on POSIX systems only.
#if defined(_WIN32)
inline constexpr bool process_limits = false;
#else
inline constexpr bool process_limits = true;
#endif

/// The surroundings of one run of the executable.
struct run_setup {
  stream_end out = stream_end::file;  ///< standard output, captured from out.txt when a file
  stream_end err = stream_end::file;  ///< standard error, captured from err.txt when a file
  std::size_t file_size_limit = 0;    ///< the largest file it may write, in bytes, when not 0
  std::size_t memory_limit = 0;       ///< its address space, in bytes, when not 0
  std::size_t stack_limit = 0;        ///< its stack size, and a new thread's, in bytes, when not 0
  /// The most descriptors it may have open, its three standard streams among them, when not 0;
  /// it then starts with those three only.
  std::size_t open_files_limit = 0;
};

/// Runs the zad2vorne executable in the current directory the way a shell would start it in
/// `setup`: standard input from the null device, SIGPIPE and SIGXFSZ at their default actions,
/// no core file, with the command-line arguments `args` (on Windows none holding a quote or
/// ending in a backslash). The status is -1 when a signal ends it. The executable is the one
/// ZAD2VORNE_BINARY names; on Windows, without it, zad2vorne.exe in the parent directory of the
/// test's own. The limits of `setup` are POSIX only: on Windows a test that sets one fails.
run_outcome run_binary(const run_setup& setup, const std::vector<std::string>& args = {});

/// `lines` joined, each followed by CR LF, as records are written.
std::string records(std::initializer_list<std::string_view> lines);

/// A pipe whose write end is non-blocking, as some launchers leave standard output, and whose
/// read end a thread of its own reads only 50 ms after the start: a writer finds it full first.
/// POSIX only: a Windows pipe is never non-blocking.
class late_reader_pipe {
 public:
  late_reader_pipe();
  ~late_reader_pipe();
  late_reader_pipe(const late_reader_pipe&) = delete;
  late_reader_pipe& operator=(const late_reader_pipe&) = delete;

  int write_end() const { return ends_[1]; }
  /// Closes the write end and returns every byte the reader took.
  std::string finish();

 private:
  std::array<int, 2> ends_{-1, -1};
  std::string received_;
  std::thread reader_;
};

}  // namespace testing_support
