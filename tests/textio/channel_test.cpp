// SPDX-License-Identifier: Apache-2.0
#include "textio/channel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "channel_testing.h"
#include "testing/device_output.h"
#include "testing/expect_failure.h"
#include "testing/temp_dir.h"

namespace {

using channel_testing::source;
using testing_support::device_output;
using testing_support::expect_failure;
using testing_support::read_file;
using testing_support::scoped_temp_dir;
using testing_support::write_file;
using textio::channel_table;

// Drives a channel table through opens, records, reads and closes, and checks the bytes in the
// files and the exact text of failures. Each test makes its temporary directory first, so it is
// destroyed last, after the table that holds files in it. In a statement such as {54, 11, source}
// the first two numbers are the line and the unit that a report names.
TEST(channel, refused_opens_name_the_file_and_show_no_channel_file) {
  struct row {
    textio::statement at_statement;
    bool write;
    std::string_view name;
    std::string_view report;
  };
  // The file shown in the location line is empty because the unit has no file yet when its open is
  // refused; the name appears in the second line instead, without trailing blanks: "nothing.txt
  // " is reported as 'nothing.txt'.
  const row rows[] = {
      {{54, 11, source},
       false,
       "nothing.txt   ",
       "At line 54 of file SOURCE_1 (unit = 11, file = '')\n"
       "Error: File 'nothing.txt' does not exist\n"},
      {{54, 11, source},
       false,
       "sub",
       "At line 54 of file SOURCE_1 (unit = 11, file = '')\n"
       "Error: 'sub' is a directory\n"},
      {{27, 21, source},
       true,
       "sub",
       "At line 27 of file SOURCE_1 (unit = 21, file = '')\n"
       "Error: 'sub' is a directory\n"},
      {{27, 21, source},
       true,
       "missing/dir/out",
       "At line 27 of file SOURCE_1 (unit = 21, file = '')\n"
       "Error: File 'missing/dir/out' does not exist\n"},
  };
  scoped_temp_dir dir;
  // Two rows need this directory to exist. The directories of "missing/dir/out" are left out on
  // purpose, so that even an open for writing reports a file that does not exist.
  std::filesystem::create_directory("sub");
  const device_output out;
  // One table serves all rows, so units 11 and 21 are each tried again after an earlier refusal.
  channel_table channels(out.fd);
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    expect_failure(
        [&] {
          if (r.write) {
            channels.open_write(r.at_statement, r.name);
          } else {
            channels.open_read(r.at_statement, r.name);
          }
        },
        2, r.report);
  }
}

TEST(channel, the_same_file_under_another_name_is_already_open) {
  scoped_temp_dir dir;
  write_file("data.txt", "x\n");
  // A symbolic link where a test can make one; a hard link on Windows.
  if (testing_support::symbolic_links) {
    std::filesystem::create_symlink("data.txt", "alias.txt");
  } else {
    std::filesystem::create_hard_link("data.txt", "alias.txt");
  }
  const device_output out;
  channel_table channels(out.fd);
  channels.open_write({27, 21, source}, "out.txt");
  // Written before the refusals below; the last check shows that they cost this channel nothing.
  channels.write_record(21, "kept");
  expect_failure(
      [&] {
        channels.open_read({54, 11, source}, "out.txt");
      },
      2,
      "At line 54 of file SOURCE_1 (unit = 11, file = '')\n"
      "Error: File already opened in another unit\n");
  // Accepted, since no open channel holds data.txt yet under either name.
  channels.open_read({54, 11, source}, "alias.txt");
  channels.close(11);  // closed channels no longer count
  // The table now holds "./data.txt" and is next asked for "alias.txt": the names differ in text,
  // so only the identity of the file can reveal the clash.
  channels.open_read({54, 11, source}, "./data.txt");
  expect_failure(
      [&] {
        channels.open_write({32, 22, source}, "alias.txt");
      },
      2,
      "At line 32 of file SOURCE_1 (unit = 22, file = '')\n"
      "Error: File already opened in another unit\n");
  EXPECT_EQ(read_file("data.txt"), "x\n");  // not emptied by the refused open
  EXPECT_TRUE(channels.clean_up().empty());
  EXPECT_EQ(read_file("out.txt"), "kept\r\n");
}

TEST(channel, output_is_replaced_not_appended) {
  scoped_temp_dir dir;
  // Longer than the record written below, so any bytes left over from it would show in the
  // comparison.
  write_file("out.txt", "an older and longer content\r\n");
  const device_output out;
  channel_table channels(out.fd);
  channels.open_write({27, 21, source}, "out.txt   ");  // trailing blanks are no part of the name
  channels.write_record(21, "new");
  channels.close(21);
  EXPECT_EQ(read_file("out.txt"), "new\r\n");
}

TEST(channel, line_at_reads_a_line_again_up_to_its_end_or_the_limit) {
  scoped_temp_dir dir;
  // The lines start at offsets 0, 5, 9, 12, 15 and 136, and the file ends at 140. LF, CR LF and a
  // lone CR each end a line here, and the last line has no end at all.
  write_file("in.txt", "head\nab\r\ncd\ref\n" + std::string(120, 'x') + "\nlast");
  const device_output out;
  channel_table channels(out.fd);
  channels.open_read({54, 11, source}, "in.txt");
  std::string_view line;
  // Moves the channel to offset 5, so the rows below look both behind and ahead of where it
  // stands.
  ASSERT_TRUE(channels.input(11).next_line(1000, line));
  // An offset may fall inside a line: 6 gives "b", the rest of "ab". The 120 x's are cut at the
  // limit, and an offset at the end of the file or beyond it gives an empty line.
  const struct {
    std::uint64_t offset;
    std::size_t limit;
    std::string_view expected;
  } rows[] = {
      {0, 101, "head"},
      {5, 101, "ab"},
      {9, 101, "cd"},
      {12, 101, "ef"},
      {6, 101, "b"},
      {15, 101,
       std::string_view("xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
                        "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx")},
      {15, 3, "xxx"},
      {136, 101, "last"},
      {140, 101, ""},
      {1000, 101, ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.offset);
    EXPECT_EQ(channels.line_at(11, r.offset, r.limit), r.expected);
  }
  // The channel reads on where it stood.
  ASSERT_TRUE(channels.input(11).next_line(1000, line));
  EXPECT_EQ(line, "ab");
}

TEST(channel, records_go_only_to_channels_open_for_writing) {
  scoped_temp_dir dir;
  write_file("in.txt", "x\n");
  const device_output out;
  channel_table channels(out.fd);
  channels.open_read({54, 11, source}, "in.txt");
  // Unit 11 is open but only for reading, and unit 21 is not open yet; 32 and -1 are no units of
  // the table at all, which is a different exception.
  EXPECT_THROW(channels.write_record(11, "x"), std::logic_error);
  EXPECT_THROW(channels.write_record(21, "x"), std::logic_error);
  EXPECT_THROW(channels.write_record(32, "x"), std::out_of_range);
  EXPECT_THROW(channels.write_record(-1, "x"), std::out_of_range);
  channels.open_write({27, 21, source}, "out.txt");
  channels.close(21);
  EXPECT_THROW(channels.write_record(21, "x"), std::logic_error);
  // Opening alone creates the file, and the record refused after the close added nothing to it.
  EXPECT_EQ(read_file("out.txt"), "");
}

// Each call is one record with its record end, built afresh: a shorter record after a longer
// one keeps nothing of it.
TEST(channel, write_free_form_writes_one_record) {
  scoped_temp_dir dir;
  const device_output out;
  channel_table channels(out.fd);
  channels.open_write({27, 21, source}, "out.txt");
  // The record starts with a blank, and reals are written with 17 significant digits, which is why
  // 44.9 appears as 44.899999999999999.
  channels.write_free_form(21, {"STN7", 44.9, -66.98});
  // Adjacent texts are joined without a separator; the blanks between these words come from the
  // items themselves.
  channels.write_free_form(21, {"% ", "year ", "hs (m)"});
  channels.close(21);
  EXPECT_EQ(read_file("out.txt"),
            " STN7   44.899999999999999       -66.980000000000004     \r\n"
            " % year hs (m)\r\n");
}

TEST(channel, end_of_data_and_reads_fail_at_their_statement) {
  scoped_temp_dir dir;
  write_file("one.txt", "only line without end");
  const device_output out;
  channel_table channels(out.fd);
  channels.open_read({54, 11, source}, "one.txt");
  expect_failure(
      [&] {
        // Skipping needs a record end, and this file has none, so its only line counts as the end
        // of the file. The report names the file, since here the open succeeded.
        channels.skip_record({55, 11, source});
      },
      2,
      "At line 55 of file SOURCE_1 (unit = 11, file = 'one.txt')\n"
      "Error: End of file\n");
  channels.close(11);
  // Opened again to start from the first byte: reading, unlike skipping, accepts the unfinished
  // last line.
  channels.open_read({54, 11, source}, "one.txt");
  std::string_view line;
  EXPECT_TRUE(channels.read_line({60, 11, source}, 1000, line));
  EXPECT_EQ(line, "only line without end");
  // Once the data is used up, a read returns false instead of failing, so a caller can loop on it.
  EXPECT_FALSE(channels.read_line({60, 11, source}, 1000, line));
}

}  // namespace
