// SPDX-License-Identifier: Apache-2.0
#include "textio/record_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <initializer_list>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "record_output_testing.h"
#include "testing/expect_failure.h"
#include "testing/temp_dir.h"

namespace textio {
namespace {

using record_output_testing::file;
using record_output_testing::write_built;
using testing_support::expect_failure;
using testing_support::read_file;
using testing_support::scoped_temp_dir;

TEST(record_output, records_end_in_cr_lf_across_blocks) {
  scoped_temp_dir dir;
  file target("out.txt");
  record_output out;
  out.open_file(target.fd(), "out.txt");
  const std::string record(1000, 'r');
  std::string expected;
  for (int i = 0; i < 3000; ++i) {  // several blocks' worth
    out.write_record(record);
    expected += record + "\r\n";
  }
  const std::string huge(3000000, 'h');  // larger than a block
  out.write_record(huge);
  out.write_record("");
  expected += huge + "\r\n\r\n";
  EXPECT_EQ(out.write_out(), "");
  EXPECT_EQ(read_file("out.txt"), expected);
}

// A full block goes to a file up to the last whole page of 4096 bytes; the rest of it is written
// with the next block, in its place.
TEST(record_output, a_full_block_is_written_in_whole_pages_of_the_file) {
  scoped_temp_dir dir;
  file target("out.txt");
  record_output out;
  out.open_file(target.fd(), "out.txt");
  const std::string record(997, 'p');  // 999 bytes a record: no block ends at a page
  std::string expected;
  std::size_t sizes_seen = 0;
  const std::size_t records = 4 * output_block_size / (record.size() + 2);
  for (std::size_t i = 0; i < records; ++i) {
    out.write_record(record);
    expected += record + "\r\n";
    const auto size = static_cast<std::size_t>(std::filesystem::file_size("out.txt"));
    if (size != 0 && size != sizes_seen) {
      EXPECT_EQ(size % 4096, 0u) << "after record " << i;
      EXPECT_GT(size + 4096, expected.size() - record.size() - 2) << "after record " << i;
      sizes_seen = size;
    }
  }
  EXPECT_GE(sizes_seen, 3 * output_block_size);  // several blocks were written
  EXPECT_EQ(out.write_out(), "");
  EXPECT_EQ(read_file("out.txt"), expected);
}

// A built record is filled exactly once, in the block or aside when it does not fit, and the
// record end follows it either way.
TEST(record_output, built_records_are_filled_once_wherever_they_go) {
  const std::size_t sizes[] = {0,
                               56,
                               output_block_size - 2,  // exactly fills an empty block
                               output_block_size - 1,  // never fits: goes out on its own
                               56,
                               3000000};
  scoped_temp_dir dir;
  file target("out.txt");
  record_output out;
  out.open_file(target.fd(), "out.txt");
  std::string expected;
  for (const std::size_t size : sizes) {
    SCOPED_TRACE(size);
    int fills = 0;
    write_built(out, size, fills);
    EXPECT_EQ(fills, 1);
    expected += std::string(size, 'b') + "\r\n";
  }
  EXPECT_EQ(out.write_out(), "");
  EXPECT_EQ(read_file("out.txt"), expected);
}

// A close that fails after the block was written is refused output too, reported by the caller.
TEST(record_output, a_refusal_named_by_the_caller_reports_the_file) {
  scoped_temp_dir dir;
  file target("out.txt");
  record_output out;
  out.open_file(target.fd(), "out.txt");
  out.write_record("kept");
  EXPECT_EQ(out.write_out(), "");
  EXPECT_EQ(out.refuse(EIO), "Error: Cannot write file 'out.txt': Input/output error");
  EXPECT_EQ(read_file("out.txt"), "kept\r\n");
}

TEST(record_output, a_closed_output_keeps_nothing_and_takes_no_record) {
  scoped_temp_dir dir;
  record_output out;
  EXPECT_THROW(out.write_record("x"), std::logic_error);
  file first("first.txt");
  file second("second.txt");
  out.open_file(first.fd(), "first.txt");
  EXPECT_TRUE(out.is_open());
  out.write_record("dropped by the close");
  out.close();
  EXPECT_FALSE(out.is_open());
  EXPECT_THROW(out.write_record("x"), std::logic_error);
  out.open_file(second.fd(), "second.txt");
  out.write_record("second");
  EXPECT_EQ(out.write_out(), "");
  EXPECT_EQ(read_file("first.txt"), "");
  EXPECT_EQ(read_file("second.txt"), "second\r\n");
}

}  // namespace
}  // namespace textio
