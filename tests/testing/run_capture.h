// SPDX-License-Identifier: Apache-2.0
#pragma once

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
/// space limited to `memory_limit` bytes when that is not 0.
run_outcome run_binary(const std::string& out_path, const std::string& err_path,
                       std::size_t memory_limit = 0);

/// How the executable's standard output or standard error is connected.
enum class stream_end {
  file,                 ///< a file in the current directory, captured after the run
  closed,               ///< no open descriptor, as after `>&-`
  pipe_without_reader,  ///< a pipe whose read end is closed before the start
};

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
/// `setup`: standard input from /dev/null, SIGPIPE and SIGXFSZ at their default actions, no core
/// file, with the command-line arguments `args`. The status is -1 when a signal ends it.
run_outcome run_binary(const run_setup& setup, const std::vector<std::string>& args = {});

/// `lines` joined, each followed by CR LF, as records are written.
std::string records(std::initializer_list<std::string_view> lines);

/// A pipe whose write end is non-blocking, as some launchers leave standard output, and whose
/// read end a thread of its own reads only 50 ms after the start: a writer finds it full first.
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
