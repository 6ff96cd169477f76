// SPDX-License-Identifier: Apache-2.0
// Runs of the executable on POSIX: fork, the child's streams and limits set up, exec.
#include "testing/run_capture.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <utility>

#include "testing/temp_dir.h"

namespace testing_support {
namespace {

/// Forks, lets `prepare` set up the child and executes the binary there; the exit status, or -1
/// when a signal ends the child. A child that cannot be set up exits with 127.
template <typename Prepare>
int run_child(Prepare prepare, const std::vector<std::string>& args = {}) {
  const char* binary = std::getenv("ZAD2VORNE_BINARY");
  if (binary == nullptr) {
    ADD_FAILURE() << "ZAD2VORNE_BINARY is not set";
    return -1;
  }
  // Built before the fork, so the child needn't allocate for it. The pointers refer to the
  // environment and to `args`, which outlive the call, and `execv` needs the closing null.
  std::vector<char*> argv = {const_cast<char*>(binary)};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    // `_exit` rather than `exit`: the child holds copies of the test's stdio buffers and exit
    // handlers, which must not be flushed or run a second time.
    if (!prepare()) ::_exit(127);
    ::execv(binary, argv.data());
    ::_exit(127);
  }
  int wait_status = 0;
  ::waitpid(child, &wait_status, 0);
  return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
}

/// Makes `target` the descriptor of `end`, in the child; false when that fails.
bool connect_stream(int target, stream_end end, const char* path) {
  int fd = -1;
  switch (end) {
    case stream_end::closed:
      ::close(target);
      return true;
    case stream_end::file:
      fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
      break;
    case stream_end::pipe_without_reader: {
      int ends[2];
      if (::pipe(ends) != 0) return false;
      ::close(ends[0]);
      fd = ends[1];
      break;
    }
  }
  if (fd < 0) return false;
  // `open` and `pipe` hand out the lowest free descriptors, so `fd` may already be `target` if
  // that was closed. Going on would then close the very stream just connected.
  if (fd == target) return true;
  const bool moved = ::dup2(fd, target) == target;
  ::close(fd);
  return moved;
}

}  // namespace

run_outcome run_binary(const std::string& out_path, const std::string& err_path,
                       std::size_t memory_limit) {
  run_outcome outcome;
  outcome.status = run_child([&] {
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // With equal paths both streams share one open file and its offset, so their writes follow
    // each other. Two separate opens would each start at offset 0 and overwrite one another.
    const int err =
        err_path == out_path ? out : ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) return false;
    const rlimit limit{memory_limit, memory_limit};
    return memory_limit == 0 || ::setrlimit(RLIMIT_AS, &limit) == 0;
  });
  // Devices aren't read back: /dev/full, for one, yields zero bytes without end. With a shared
  // file the whole text lands in `out` and `err` stays empty.
  if (out_path.rfind("/dev/", 0) != 0) outcome.out = read_file(out_path);
  if (err_path != out_path && err_path.rfind("/dev/", 0) != 0) outcome.err = read_file(err_path);
  return outcome;
}

run_outcome run_binary(const run_setup& setup, const std::vector<std::string>& args) {
  run_outcome outcome;
  outcome.status = run_child(
      [&] {
        // A test process may ignore these signals, and an ignored signal survives the exec.
        if (std::signal(SIGPIPE, SIG_DFL) == SIG_ERR || std::signal(SIGXFSZ, SIG_DFL) == SIG_ERR) {
          return false;
        }
        // The signal mask also survives fork and exec; a SIGPIPE left blocked would stay pending
        // instead of ending the program.
        sigset_t none;
        sigemptyset(&none);
        const rlimit no_core{0, 0};
        const rlimit size_limit{setup.file_size_limit, setup.file_size_limit};
        const rlimit memory_limit{setup.memory_limit, setup.memory_limit};
        const rlimit stack_limit{setup.stack_limit, setup.stack_limit};
        const rlimit open_files_limit{setup.open_files_limit, setup.open_files_limit};
        // The order matters: descriptor 0 is closed first so that opening /dev/null gets 0, the
        // lowest free number, which the comparison checks. The first step that fails ends the
        // chain, and the child exits with 127.
        return ::sigprocmask(SIG_SETMASK, &none, nullptr) == 0 &&
               ::setrlimit(RLIMIT_CORE, &no_core) == 0 &&
               (setup.file_size_limit == 0 || ::setrlimit(RLIMIT_FSIZE, &size_limit) == 0) &&
               (setup.memory_limit == 0 || ::setrlimit(RLIMIT_AS, &memory_limit) == 0) &&
               (setup.stack_limit == 0 || ::setrlimit(RLIMIT_STACK, &stack_limit) == 0) &&
               connect_stream(0, stream_end::closed, nullptr) &&
               ::open("/dev/null", O_RDONLY) == 0 && connect_stream(1, setup.out, "out.txt") &&
               connect_stream(2, setup.err, "err.txt") &&
               // Last: the descriptors of the test itself would hold places below the limit.
               (setup.open_files_limit == 0 ||
                (::close_range(STDERR_FILENO + 1, ~0u, 0) == 0 &&
                 ::setrlimit(RLIMIT_NOFILE, &open_files_limit) == 0));
      },
      args);
  // Only a file leaves something to read; for a closed stream or a pipe the string stays empty.
  if (setup.out == stream_end::file) outcome.out = read_file("out.txt");
  if (setup.err == stream_end::file) outcome.err = read_file("err.txt");
  return outcome;
}

late_reader_pipe::late_reader_pipe() {
  EXPECT_EQ(::pipe(ends_.data()), 0);
  // Adds the flag to those already set, on the write end only; the read end still blocks, so the
  // reader waits for data.
  EXPECT_EQ(::fcntl(ends_[1], F_SETFL, ::fcntl(ends_[1], F_GETFL) | O_NONBLOCK), 0);
  reader_ = std::thread([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    char block[4096];
    // `read` returns 0 once every write end is closed and the pipe is drained, which ends the
    // thread.
    for (ssize_t n; (n = ::read(ends_[0], block, sizeof block)) > 0;) {
      received_.append(block, static_cast<std::size_t>(n));
    }
  });
}

late_reader_pipe::~late_reader_pipe() { static_cast<void>(finish()); }

std::string late_reader_pipe::finish() {
  // Closing the write end lets the reader finish, so it must come before the join; the read end
  // and `received_` are the thread's until then. The -1 left behind and the `joinable` check let
  // the destructor call this again after a test has.
  if (ends_[1] >= 0) ::close(std::exchange(ends_[1], -1));
  if (reader_.joinable()) reader_.join();
  if (ends_[0] >= 0) ::close(std::exchange(ends_[0], -1));
  return received_;
}

}  // namespace testing_support
