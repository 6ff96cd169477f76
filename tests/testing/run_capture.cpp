// SPDX-License-Identifier: Apache-2.0
// The in-process run, on every system: both output streams go to temporary files of the
// platform layer, read back whole.
#include "testing/run_capture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <utility>

#include "convert/program.h"
#include "platform/files.h"

namespace testing_support {
namespace {

/// A file of the system's temporary directory, removed when this ends.
class capture_file {
 public:
  capture_file() {
    std::random_device seed;
    path_ = (std::filesystem::temp_directory_path() /
             ("zad2vorne-capture-" + std::to_string(std::mt19937_64(seed())())))
                .string();
    fd_ = platform::open_for_writing(path_);
    EXPECT_GE(fd_, 0) << "cannot create " << path_;
  }
  ~capture_file() {
    if (fd_ >= 0) static_cast<void>(platform::close(fd_));
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  capture_file(const capture_file&) = delete;
  capture_file& operator=(const capture_file&) = delete;

  int fd() const { return fd_; }

  /// Closes the file and returns every byte written to it.
  std::string bytes() {
    if (fd_ >= 0) static_cast<void>(platform::close(std::exchange(fd_, -1)));
    std::string text;
    EXPECT_EQ(platform::read_whole_file(path_, text, std::size_t{1} << 30), 0) << path_;
    return text;
  }

 private:
  std::string path_;
  int fd_ = -1;
};

}  // namespace

run_outcome convert_here(std::vector<const char*> args, textio::writer_thread writer) {
  capture_file out;
  capture_file err;
  run_outcome outcome;
  outcome.status = convert::run_program(out.fd(), err.fd(), args, writer);
  outcome.out = out.bytes();
  outcome.err = err.bytes();
  return outcome;
}

}  // namespace testing_support
