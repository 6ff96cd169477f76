// SPDX-License-Identifier: Apache-2.0
// What the tests of record_output share across their files (record_output_test and
// record_output_posix_test): a descriptor of a new file, closed at the end of the test, and a
// record written through write_record_built with its fills counted.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <span>

#include "platform/files.h"
#include "textio/record_output.h"

namespace record_output_testing {

/// A descriptor of a new file `name`, closed at the end of the test.
class file {
 public:
  explicit file(const char* name) : fd_(platform::open_for_writing(name)) {
    EXPECT_GE(fd_, 0) << name;
  }
  ~file() { static_cast<void>(platform::close(fd_)); }
  file(const file&) = delete;
  file& operator=(const file&) = delete;

  int fd() const { return fd_; }

 private:
  int fd_;
};

/// Writes a record of `size` characters 'b' through write_record_built, counting its fills.
inline void write_built(textio::record_output& out, std::size_t size, int& fills) {
  out.write_record_built(size, [&](std::span<char> chars) {
    ++fills;
    ASSERT_EQ(chars.size(), size);
    std::fill(chars.begin(), chars.end(), 'b');
  });
}

}  // namespace record_output_testing
