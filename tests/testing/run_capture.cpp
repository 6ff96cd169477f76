#include "testing/run_capture.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "convert/run.h"
#include "testing/temp_dir.h"

namespace testing_support {
namespace {

std::string read_all(int fd) {
  std::string bytes;
  ::lseek(fd, 0, SEEK_SET);
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return bytes;
}

}  // namespace

run_outcome convert_here() {
  const int out = ::memfd_create("stdout", 0);
  const int err = ::memfd_create("stderr", 0);
  run_outcome outcome;
  outcome.status = convert::run_program(out, err);
  outcome.out = read_all(out);
  outcome.err = read_all(err);
  return outcome;
}

run_outcome run_binary(const std::string& out_path, const std::string& err_path,
                       std::size_t memory_limit) {
  const char* binary = std::getenv("ZAD2VORNE_BINARY");
  if (binary == nullptr) {
    ADD_FAILURE() << "ZAD2VORNE_BINARY is not set";
    return {};
  }
  const pid_t child = ::fork();
  if (child == 0) {
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err =
        err_path == out_path ? out : ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(127);
    const rlimit limit{memory_limit, memory_limit};
    if (memory_limit != 0 && ::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(127);
    ::execl(binary, binary, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int wait_status = 0;
  ::waitpid(child, &wait_status, 0);
  run_outcome outcome;
  outcome.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  if (out_path.rfind("/dev/", 0) != 0) outcome.out = read_file(out_path);
  if (err_path != out_path && err_path.rfind("/dev/", 0) != 0) outcome.err = read_file(err_path);
  return outcome;
}

std::string records(std::initializer_list<std::string_view> lines) {
  std::string text;
  for (std::string_view line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

}  // namespace testing_support
