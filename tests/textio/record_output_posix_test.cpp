// SPDX-License-Identifier: Apache-2.0
// The tests of record_output that need what only POSIX has: /dev/full, a device that refuses
// every write (Windows has none; a pipe without a reader, refused on both systems, is tested by
// windows_test and fault_test); poll, to look at a pipe without waiting; and a pipe that a
// parent left non-blocking, which a Windows pipe never is.
#include "textio/record_output.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "record_output_testing.h"
#include "testing/expect_failure.h"
#include "testing/run_capture.h"

namespace textio {
namespace {

using record_output_testing::file;
using record_output_testing::write_built;
using testing_support::expect_failure;

TEST(record_output, refused_output_is_reported_once_and_takes_no_more_records) {
  file full("/dev/full");
  record_output out;
  out.open_file(full.fd(), "/dev/full");
  const std::string record(1000, 'r');
  expect_failure(
      [&] {
        for (int i = 0; i < 2000; ++i) out.write_record(record);  // beyond one block
      },
      2, "Error: Cannot write file '/dev/full': No space left on device\n");
  out.write_record(record);
  int fills = 0;
  write_built(out, 56, fills);
  EXPECT_EQ(out.write_out(), "");
  EXPECT_EQ(out.refuse(EIO), "");
  // A new open starts afresh.
  out.close();
  out.open_file(full.fd(), "again");
  out.write_record("x");
  EXPECT_EQ(out.write_out(), "Error: Cannot write file 'again': No space left on device");
}

TEST(record_output, refused_console_output_names_standard_output) {
  file full("/dev/full");
  record_output blocked;
  blocked.open_console(full.fd(), false);
  blocked.write_record("prompt");  // held in the block
  EXPECT_EQ(blocked.write_out(), "Error: Cannot write standard output: No space left on device");
  record_output terminal;
  terminal.open_console(full.fd(), true);
  expect_failure([&] { terminal.write_record("prompt"); }, 2,
                 "Error: Cannot write standard output: No space left on device\n");
  terminal.write_record("dropped");
}

TEST(record_output, per_record_output_writes_each_record_at_once) {
  std::array<int, 2> ends{};
  ASSERT_EQ(::pipe(ends.data()), 0);
  record_output out;
  out.open_console(ends[1], true);
  for (const std::string_view record : {" Processing", ""}) {
    SCOPED_TRACE(record);
    out.write_record(record);
    pollfd ready{ends[0], POLLIN, 0};
    ASSERT_EQ(::poll(&ready, 1, 0), 1);  // already there: no write-out was needed
    char bytes[64] = {};
    const ssize_t n = ::read(ends[0], bytes, sizeof bytes);
    EXPECT_EQ(std::string(bytes, static_cast<std::size_t>(n > 0 ? n : 0)),
              std::string(record) + "\r\n");
  }
  EXPECT_EQ(out.write_out(), "");
  ::close(ends[0]);
  ::close(ends[1]);
}

TEST(record_output, a_full_non_blocking_pipe_takes_everything_once_it_is_read) {
  // A parent may hand over a pipe in non-blocking mode: a write that finds it full would
  // block, which is no refusal.
  std::string sent(1 << 20, ' ');
  for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>('a' + i % 26);
  testing_support::late_reader_pipe pipe;
  EXPECT_EQ(write_all(pipe.write_end(), sent), 0);
  const std::string received = pipe.finish();
  EXPECT_TRUE(received == sent);
}

}  // namespace
}  // namespace textio
