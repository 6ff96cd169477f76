// SPDX-License-Identifier: Apache-2.0
#include "convert/record_time.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace {

// Checks how a record's date becomes a count of hours from 1970-01-01 00 and how that count is
// shown as text. `at` builds records from date fields alone, and `shown` turns one into its two
// text forms or "none". The tests cover dates that must be refused, the steady step from day to
// day, and the text of a date exactly as given.
convert::data_record at(std::int32_t year, std::int32_t month, std::int32_t day,
                        std::int32_t hour) {
  convert::data_record r;
  r.year = year;
  r.month = month;
  r.day = day;
  r.hour = hour;
  return r;
}

/// The time of `r` as its text, "none" for no time.
std::string shown(const convert::data_record& r) {
  const std::int64_t t = convert::time_of(r);
  // The sentinel is tested first, so it is never formatted as a date.
  return t == convert::no_time ? "none" : convert::time_text(t) + " " + convert::iso_time(t);
}

TEST(record_time, dates_that_exist_and_dates_that_do_not) {
  const struct {
    convert::data_record record;
    std::string_view expected;
  } rows[] = {
      {at(1970, 1, 1, 0), "1970-01-01 00 1970-01-01T00:00:00Z"},
      {at(2010, 1, 1, 24), "2010-01-02 00 2010-01-02T00:00:00Z"},  // the next day's hour 0
      {at(2010, 12, 31, 24), "2011-01-01 00 2011-01-01T00:00:00Z"},
      {at(2012, 2, 29, 5), "2012-02-29 05 2012-02-29T05:00:00Z"},
      {at(2000, 2, 29, 5), "2000-02-29 05 2000-02-29T05:00:00Z"},  // 400 years: a leap year
      {at(1900, 2, 29, 5), "none"},                                // 100 years: none
      {at(2015, 2, 29, 1), "none"},
      {at(2010, 4, 31, 0), "none"},
      {at(2010, 13, 1, 0), "none"},
      {at(2010, 0, 1, 0), "none"},
      {at(2010, 1, 0, 0), "none"},
      {at(2010, 1, 1, 25), "none"},
      {at(2010, 1, 1, -1), "none"},
      {at(2010, 1, 1, convert::missing), "none"},
      {at(-5, 12, 31, 24), "-0004-01-01 00 -0004-01-01T00:00:00Z"},
      {at(9999, 12, 31, 23), "9999-12-31 23 9999-12-31T23:00:00Z"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.expected);
    EXPECT_EQ(shown(row.record), row.expected);
  }
  // Hour 24 is the same count as hour 0 of the next day, not merely the same text.
  EXPECT_EQ(convert::time_of(at(2010, 1, 1, 24)), convert::time_of(at(2010, 1, 2, 0)));
  EXPECT_EQ(convert::time_of(at(1970, 1, 2, 1)), 25);
  // Times before 1970 count down from 0, so -1 is a real time: the hour before 1970-01-01 00.
  EXPECT_EQ(convert::time_of(at(1969, 12, 31, 23)), -1);
}

TEST(record_time, every_day_of_four_centuries_counts_on_by_24_hours) {
  // The start comes from the code under test, so this loop proves only the steps; the fixed counts
  // above anchor them to 1970.
  std::int64_t expected = convert::day_time(1900, 1, 1);
  // 400 years are one full Gregorian cycle: 2000 has a February 29, while 1900, 2100 and 2200 have
  // none.
  for (std::int32_t year = 1900; year < 2300; ++year) {
    for (std::int32_t month = 1; month <= 12; ++month) {
      for (std::int32_t day = 1; day <= convert::days_in_month(year, month); ++day) {
        const std::int64_t t = convert::day_time(year, month, day);
        // A fatal check, since one wrong day would shift every later comparison too.
        ASSERT_EQ(t, expected) << year << '-' << month << '-' << day;
        const std::string text = convert::time_text(t);
        ASSERT_EQ(text, convert::given_date_text(at(year, month, day, 0))) << text;
        expected += 24;
      }
    }
  }
}

TEST(record_time, a_date_as_its_line_gives_it) {
  // Nothing is checked or carried over: month 13, day 45 and hour 99 appear as they stand.
  EXPECT_EQ(convert::given_date_text(at(2015, 13, 45, 99)), "2015-13-45 99");
  EXPECT_EQ(convert::given_date_text(at(2015, -214748364, 21, 19)), "2015--214748364-21 19");
  // Years are padded to four digits, and a missing hour drops the hour part altogether.
  EXPECT_EQ(convert::given_date_text(at(10, 1, 15, convert::missing)), "0010-01-15");
}

}  // namespace
