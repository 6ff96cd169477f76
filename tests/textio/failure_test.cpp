// SPDX-License-Identifier: Apache-2.0
#include "textio/failure.h"

#include <gtest/gtest.h>

#include "testing/expect_failure.h"

namespace {

using testing_support::expect_failure;
using textio::fail;
using textio::message_id;

// Checks the wording of failures and of the reports made from them. Message texts are compared
// directly as strings from format_message and shown_line. The reporting calls are wrapped in
// lambdas and handed to expect_failure with a number and the whole text expected, so a changed
// blank or line end fails too.
TEST(failure, messages_take_names_kinds_and_item_numbers) {
  EXPECT_EQ(textio::format_message(message_id::file_does_not_exist, "a b.txt"),
            "File 'a b.txt' does not exist");
  EXPECT_EQ(textio::format_message(message_id::is_a_directory, "d"), "'d' is a directory");
  // The kind found comes before the kind wanted: integer then text gives "INTEGER where CHARACTER
  // was expected", and the 2 becomes the item number.
  EXPECT_EQ(textio::format_message(
                textio::read_result{textio::read_outcome::error, message_id::read_type, 2,
                                    textio::item_kind::integer, textio::item_kind::text}),
            "Read type INTEGER where CHARACTER was expected for item 2");
  EXPECT_EQ(textio::format_message(
                textio::read_result{textio::read_outcome::error, message_id::bad_real, 14}),
            "Bad real number in item 14 of list input");
  EXPECT_EQ(textio::format_message(textio::read_result{textio::read_outcome::end}), "End of file");
}

TEST(failure, reports_have_three_forms) {
  expect_failure(
      [] {
        fail({23, 20, "SOURCE_1"}, "ZAD_Stations_v1.txt", "End of file");
      },
      2,
      "At line 23 of file SOURCE_1 (unit = 20, file = 'ZAD_Stations_v1.txt')\n"
      "Error: End of file\n");
  expect_failure(
      [] {
        // With no_channel the whole parenthesis goes, so the file name passed here must not appear
        // in the report.
        fail({64, textio::no_channel, "SOURCE_2"}, "ignored", "Bad value during integer read");
      },
      2, "At line 64 of file SOURCE_2\nError: Bad value during integer read\n");
  expect_failure([] { textio::fail_negative_allocation(); }, 2,
                 "Error: Attempt to allocate negative amount of memory. Possible integer "
                 "overflow\n");
  // This form expects 1 where the others expect 2, and its system error line comes first, with no
  // "Error: " before it.
  expect_failure([] { textio::fail_out_of_memory(message_id::out_of_memory); }, 1,
                 "Operating system error: Cannot allocate memory\nOut of memory\n");
}

TEST(failure, context_lines_show_a_line_printable_and_cut) {
  const struct {
    // A std::string rather than a C string, because one row holds a NUL; its explicit length 7
    // keeps the bytes behind it.
    std::string characters;
    std::string expected;
  } rows[] = {
      {"", ""},
      {"1/15/2010 13 1.2 5.0 298.0 7.1", "1/15/2010 13 1.2 5.0 298.0 7.1"},
      {std::string("\t\r\0~\x7f\x80\xff", 7), "\\x09\\x0D\\x00~\\x7F\\x80\\xFF"},
      {std::string(100, 'a'), std::string(100, 'a')},
      {std::string(101, 'a'), std::string(100, 'a') + "..."},
      // Cut after 100 characters of the line, however wide their escapes are.
      {std::string(99, 'a') + "\x01\x02", std::string(99, 'a') + "\\x01..."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.expected);
    EXPECT_EQ(textio::shown_line(row.characters), row.expected);
  }
}

}  // namespace
