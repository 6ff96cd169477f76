// SPDX-License-Identifier: Apache-2.0
// The tests of record_input that need what only POSIX has: a pipe that reads without waiting
// (O_NONBLOCK), which a Windows pipe never does.
#include "textio/record_input.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>

namespace textio {
namespace {

TEST(record_input, input_of_a_known_size_ends_without_another_read) {
  // Pipes read without waiting: while the writer stays, a read after the bytes is refused
  // (EAGAIN), so a clean end shows that none was made. A pipe whose writer is gone ends with a
  // read of nothing, as a file of more bytes than its size told ends at its own end.
  struct size_row {
    std::string_view name;
    std::string_view bytes;
    std::uint64_t size;  // the size told, 0 for none
    std::size_t block_size;
    bool writer_stays;
    std::string_view lines;  // the lines read, each followed by '|'
    int error;
  };
  const size_row rows[] = {
      // The last line has no line end: only the end of the input completes it.
      {"size known", "header\nline 2", 13, record_input::default_block_size, true, "header|line 2|",
       0},
      {"size unknown", "header\nline 2", 0, record_input::default_block_size, true, "header|",
       EAGAIN},
      {"more bytes than the size, as a file replaced after its size was taken",
       "header\nline 2\nline 3", 7, record_input::default_block_size, false,
       "header|line 2|line 3|", 0},
      {"the size reached by a read that filled the block", "header\nline 2\nline 3", 7, 7, false,
       "header|line 2|line 3|", 0},
      {"the size reached by a short read across blocks", "header\nline 2", 13, 7, true,
       "header|line 2|", 0},
  };
  for (const size_row& r : rows) {
    SCOPED_TRACE(r.name);
    std::array<int, 2> ends{};
    ASSERT_EQ(::pipe(ends.data()), 0);
    ASSERT_EQ(::fcntl(ends[0], F_SETFL, O_NONBLOCK), 0);
    ASSERT_EQ(::write(ends[1], r.bytes.data(), r.bytes.size()),
              static_cast<ssize_t>(r.bytes.size()));
    if (!r.writer_stays) ::close(ends[1]);
    record_input in(ends[0], r.block_size);
    if (r.size != 0) in.expect_size(r.size);
    std::string lines;
    std::string_view line;
    while (in.next_line(1000, line)) (lines += line) += '|';
    EXPECT_EQ(lines, r.lines);
    EXPECT_EQ(in.error(), r.error);
    ::close(ends[0]);
    if (r.writer_stays) ::close(ends[1]);
  }
}

}  // namespace
}  // namespace textio
