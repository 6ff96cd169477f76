// SPDX-License-Identifier: Apache-2.0
#include "convert/data_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <span>
#include <sstream>
#include <string>
#include <string_view>

#include "testing/expect_failure.h"

namespace {

using convert::data_line;

// Converts single data lines with convert_line() and compares the record they leave, which
// render() writes as date and hour, a bar, and five values. Tables of rows check which part of a
// line feeds which field and when a value becomes -999. Other tests keep one record over several
// lines to show what a line may leave for the next, or expect a failure whose report names the
// statement that stopped. Fields read before a failure stay in the record, and some tests rely on
// that.
std::string render(const data_line& line) {
  const convert::data_record& r = line.values;
  std::ostringstream out;
  // Default formatting keeps six significant digits, so 0.42 + 0.1 prints as 0.52 whatever the
  // last bits of the sum.
  out << r.year << '/' << r.month << '/' << r.day << ' ' << r.hour << " | " << r.hs << ' ' << r.tm
      << ' ' << r.dir << ' ' << r.tp << ' ' << r.watlev;
  return out.str();
}

// conv is added to the last value, watlev; -9999 adds nothing, so 0.35 stays 0.35.
struct row {
  std::string_view line;
  double conv;
  std::string_view expected;
};

/// Converts each row's line with a fresh record and compares the record with the row's.
void expect_rows(std::span<const row> rows) {
  for (const row& r : rows) {
    SCOPED_TRACE(r.line);
    data_line record;
    convert::convert_line(r.line, r.conv, record);
    EXPECT_EQ(render(record), r.expected);
  }
}

// The year is the four characters after the last date slash, blanks ignored, and the list starts
// right behind them. In the last row ' 201' gives 201 and the left-over 0 becomes the hour, which
// shifts each value by one.
TEST(data_line, date_fields_come_from_the_slashes) {
  const row rows[] = {
      {"1/15/2010 13 1.25 6.0 270 8.5 0.42", 0.1, "2010/1/15 13 | 1.25 6 270 8.5 0.52"},
      {"12/31/2010 23 1.52 5.4 270 9.1 0.35", -9999, "2010/12/31 23 | 1.52 5.4 270 9.1 0.35"},
      {"2010 13 1.25 6.0 270 8.5", 0, "2010/0/0 13 | 1.25 6 270 8.5 -999"},
      {"7/2010 13 1.25 6.0 270 8.5", 0, "2010/7/0 13 | 1.25 6 270 8.5 -999"},
      {"1//2010 13 1.25 6.0 270 8.5", 0, "2010/1/0 13 | 1.25 6 270 8.5 -999"},
      {"/15/2010 13 1.25 6.0 270 8.5", 0, "2010/0/15 13 | 1.25 6 270 8.5 -999"},
      {"1/15/201013 1.25 6.0 270 8.5", 0, "2010/1/15 13 | 1.25 6 270 8.5 -999"},
      {"1/15/2010 13 1.25 6.0 270 8.5 0.42 / 1 2 3", 0, "2010/1/15 13 | 1.25 6 270 8.5 0.42"},
      {"01/ 1 5/ 2010 13 1 6 270 8 0", 0, "201/1/15 0 | 13 1 6 270 8"},
  };
  expect_rows(rows);
}

TEST(data_line, cleaning_marks_missing_values_and_cuts_hhmm_hours) {
  const row rows[] = {
      {"1/1/2010 99 -1 -1 -1 -1 -1", 0.5, "2010/1/1 99 | -999 -999 -999 -999 -999"},
      {"1/1/2010 100 -0.99 -0.99 0 -0.99 -0.99", 0.5, "2010/1/1 1 | -0.99 -0.99 0 -0.99 -0.49"},
      {"1/1/2010 12345 0 0 400 0 -1.2", 0.3, "2010/1/1 123 | 0 0 400 0 -999"},
      {"1/1/2010 -7 nan 1 2 3 nan", 0.3, "2010/1/1 -7 | nan 1 2 3 nan"},
      {"1/1/2010 1 ,, 2 3 4", 0.3, "2010/1/1 1 | -999 2 3 4 -999"},
      {"1/1/2010 1 2 3 4 5 /", 0.3, "2010/1/1 1 | 2 3 4 5 -999"},
  };
  expect_rows(rows);
}

// The four commas leave hour, hs, tm and dir without a value, so 5 lands in tp; each gap must read
// -999, not the first line's number.
TEST(data_line, nothing_carries_over_from_the_line_before) {
  data_line record;
  convert::convert_line("1/1/2010 1 2 3 4 5 6", 0.5, record);
  convert::convert_line("1/2/2010 ,,,,5", 0.5, record);
  EXPECT_EQ(render(record), "2010/1/2 -999 | -999 -999 -999 5 -999");
}

TEST(data_line, a_date_seen_on_the_line_before_gives_the_same_fields) {
  const struct {
    std::string_view line;
    std::string_view expected;
  } rows[] = {
      {"1/15/2010 1 2 3 4 5", "2010/1/15 1 | 2 3 4 5 -999"},
      {"1/15/2010 2 2 3 4 5", "2010/1/15 2 | 2 3 4 5 -999"},
      {"0000000007/0000000016/2011 3 2 3 4 5", "2011/7/16 3 | 2 3 4 5 -999"},
      {"1/15/2010 4 2 3 4 5", "2010/1/15 4 | 2 3 4 5 -999"},
      {"2010 5 2 3 4 5", "2010/0/0 5 | 2 3 4 5 -999"},
      {"2010/5 2 3 4 5 6", "52/2010/0 3 | 4 5 6 -999 -999"},
      {"1/15/20", "20/1/15 -999 | -999 -999 -999 -999 -999"},
      // A date whose day cannot be read leaves the month it read, and no memory of the date.
      {"1/15/2010 6 2 3 4 5", "2010/1/15 6 | 2 3 4 5 -999"},
      {"2/x/2010 7 2 3 4 5", "2010/2/15 -999 | -999 -999 -999 -999 -999"},
      {"1/15/2010 8 2 3 4 5", "2010/1/15 8 | 2 3 4 5 -999"},
      {"3/15/20x0 9 2 3 4 5", "2010/3/15 -999 | -999 -999 -999 -999 -999"},
      {"1/15/2010 10 2 3 4 5", "2010/1/15 10 | 2 3 4 5 -999"},
  };
  // One record for all rows on purpose: 1/15/2010 keeps coming back after other dates, and must be
  // read afresh if those changed the fields.
  data_line record;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    try {
      convert::convert_line(row.line, 0, record);
    } catch (const textio::failure&) {
      // Only the date fields matter here; the values may be too few.
    }
    // The hour stands before the bar and is compared too: a line that fails in its date shows
    // -999, not the hour before it.
    EXPECT_EQ(render(record).substr(0, row.expected.find('|')),
              row.expected.substr(0, row.expected.find('|')));
  }
}

// The reported line tells the statement: 64 reads the month, 65 the day, 66 the year, 71 the list.
// Items count from the hour, so the x in place of tp is item 5. Only watlev may be absent.
TEST(data_line, unreadable_fields_stop_at_their_statement) {
  const struct {
    std::string_view line;
    std::string_view report;
  } rows[] = {
      {"\t1/15/2010 13 1 2 3 4",
       "At line 64 of file VORNE_ZAD_1\nError: Bad value during integer read\n"},
      {"2147483648/15/2010 13 1 2 3 4",
       "At line 64 of file VORNE_ZAD_1\nError: Value overflowed during integer read\n"},
      {"1/a/2010 13 1 2 3 4",
       "At line 65 of file VORNE_ZAD_1\nError: Bad value during integer read\n"},
      {"1/15/20-0 13 1 2 3 4",
       "At line 66 of file VORNE_ZAD_1\nError: Bad value during integer read\n"},
      {"1/15/2010 13 1 2 3", "At line 71 of file VORNE_ZAD_1\nError: End of file\n"},
      {"1/15/2010 1.5 1 2 3 4",
       "At line 71 of file VORNE_ZAD_1\nError: Bad integer for item 1 in list input\n"},
      {"1/15/2010 13 1 2 3 x",
       "At line 71 of file VORNE_ZAD_1\nError: Bad real number in item 5 of list input\n"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.line);
    data_line record;
    testing_support::expect_failure([&] { convert::convert_line(r.line, 0, record); }, 2, r.report);
  }
}

// The 15 characters and 985 blanks fill exactly 1000, so the slash is character 1001.
TEST(data_line, characters_beyond_the_line_length_are_not_read) {
  // Its only slash lies past the line length: the line has none.
  const std::string text = "2010 13 1 2 3 4" + std::string(985, ' ') + "/15/";
  data_line record;
  convert::convert_line(text, 0, record);
  EXPECT_EQ(render(record), "2010/0/0 13 | 1 2 3 4 -999");
}

// The second slash is character 997, which leaves three characters for a year of four: it reads
// 209, and nothing remains for the list.
TEST(data_line, year_after_a_slash_at_the_line_end_stays_inside_the_line) {
  std::string text = "1/" + std::string(994, ' ') + "/209";
  ASSERT_EQ(text.size(), 1000u);
  data_line record;
  testing_support::expect_failure([&] { convert::convert_line(text, 0, record); }, 2,
                                  "At line 71 of file VORNE_ZAD_1\nError: End of file\n");
  // The date was stored before the list failed; the blank day reads as 0.
  EXPECT_EQ(record.values.year, 209);
  EXPECT_EQ(record.values.day, 0);
}

}  // namespace
