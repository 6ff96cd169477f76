// SPDX-License-Identifier: Apache-2.0
// The scan of plain data lines against the general path: every line the scan takes must give the
// values the general path gives (the date memo included), fields from its carried digits and the
// direction's text that are the fields of those values, and the lines data files are made of must
// be taken.

#include "convert/plain_line.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <string_view>

#include "convert/data_line.h"
#include "convert/line_scan.h"
#include "convert/record.h"
#include "convert/value_memo.h"
#include "textio/failure.h"

namespace {

using convert::data_line;
namespace value_index = convert::value_index;

/// The values of a line.
std::string values_of(const data_line& line) {
  const convert::data_record& r = line.values;
  std::string text = std::to_string(r.year) + '/' + std::to_string(r.month) + '/' +
                     std::to_string(r.day) + ' ' + std::to_string(r.hour) + ' ' +
                     std::to_string(r.dir);
  for (const double value : {r.hs, r.tm, r.tp, r.watlev}) {
    text += ' ' + std::to_string(std::bit_cast<std::uint64_t>(value));
  }
  return text;
}

/// The value fields of a line as the series writer writes them, from the carried digits where
/// `carried`, else from the values alone.
std::string fields_of(const data_line& line, bool carried) {
  const convert::data_record& r = line.values;
  const convert::carried_digits none;
  const convert::carried_digits& digits = carried ? line.digits : none;
  std::array<char, 5 * 14> fields;
  const auto field = [&fields](std::size_t k) { return std::span<char, 14>(&fields[14 * k], 14); };
  convert::real_field(r.hs, digits.reals[value_index::hs], field(0));
  convert::direction_field(r.dir, digits.dir, field(1));
  convert::real_field(r.tm, digits.reals[value_index::tm], field(2));
  convert::real_field(r.tp, digits.reals[value_index::tp], field(3));
  convert::real_field(r.watlev, digits.reals[value_index::watlev], field(4));
  return std::string(fields.data(), fields.size());
}

/// A record read line after line, as a run reads a file's lines: with the memo of value texts
/// that the scan looks values up in.
struct reused_line {
  std::unique_ptr<convert::value_memo> memo = std::make_unique<convert::value_memo>();
  data_line line;
  reused_line() { line.memo = memo.get(); }
};

/// Reads `line` into `scanned` by the scan and into `general` by the general path; when the scan
/// takes it, the two must agree. Returns whether the scan took it.
bool check_line(std::string_view line, data_line& scanned, data_line& general) {
  SCOPED_TRACE(std::string(line));
  const bool taken = convert::parse_plain_line(line, scanned);
  bool general_failed = false;
  try {
    convert::parse_general_line(line, general);
  } catch (const textio::failure&) {
    general_failed = true;
  }
  if (!taken) {
    // The run reads such a line by the general path into the same record: what it keeps there,
    // the date above all, is what the scan of the next line starts from.
    try {
      convert::parse_general_line(line, scanned);
    } catch (const textio::failure&) {
    }
    return false;
  }
  EXPECT_FALSE(general_failed);
  EXPECT_EQ(values_of(scanned), values_of(general));
  EXPECT_EQ(fields_of(scanned, true), fields_of(general, false));
  // The general path carries digits of a plain value list too.
  EXPECT_EQ(fields_of(general, true), fields_of(general, false));
  // The date memo keeps the same date: a next line with it skips the same read.
  EXPECT_EQ(scanned.date.holds(line.substr(0, line.find('/', line.find('/') + 1) + 5)),
            general.date.holds(line.substr(0, line.find('/', line.find('/') + 1) + 5)));
  return true;
}

TEST(plain_line, takes_the_plain_shape_and_leaves_the_rest_to_the_general_path) {
  const struct {
    std::string_view line;
    bool taken;
  } rows[] = {
      {"1/15/2010 13 1.25 6.0 270 8.5 0.42", true},
      {"1/15/2010 13 1.25 6.0 270 8.5", true},  // five values: no water level
      {"1/15/2010 13 1.25 6.0 270 8.5   ", true},
      {"1/15/2010 13 1.25 6.0 270 8.5 0.42 and words", true},  // only six values are read
      {"12/31/1999\t0\t-.5\t5.\t0\t-0\t-0.", true},
      {"01/05/2010 1 2 3 4 5 6", true},
      {"1/15/20101 2 3 4 5 6", true},  // the value list starts right after the year
      {"123456789/123456789/2010 1 2 3 4 5 6", true},
      {"1/15/2010 13 1.25 6.0 -0 8.5 1", true},        // -0 is 0, written from the value
      {"1/15/2010 13 1.25 6.0 007 8.5 1", true},       // so is 007
      {"1/15/2010 13 1.25 6.0 2147483647 8.5", true},  // the largest direction as text
      {"1/15/2010 13 1.25 6.0 270", false},            // four values
      {"1/15/2010", false},
      {"1/15/201", false},
      {"1/15/201 1 2 3 4 5 6", false},  // the year is "201 "
      {"1/ 15/2010 1 2 3 4 5 6", false},
      {"/15/2010 1 2 3 4 5 6", false},
      {"1//2010 1 2 3 4 5 6", false},
      {"1234567890/15/2010 1 2 3 4 5 6", false},
      {"1-15-2010 1 2 3 4 5 6", false},
      {"1/15/2010 13 1.25 6.0 270 8.5 0.42x", false},
      {"1/15/2010 13 1.25 6.0 270 8.5 0.42/", false},
      {"1/15/2010 13 1.25 6.0 270 8.5 0.42\r", false},
      {"1/15/2010 13 1e2 6.0 270 8.5", false},
      {"1/15/2010 13 +1 6.0 270 8.5", false},
      {"1/15/2010 13 1,6.0 270 8.5 1", false},
      {"1/15/2010 13 1..2 6.0 270 8.5", false},
      {"1/15/2010 13 1.2.3 6.0 270 8.5", false},
      {"1/15/2010 13 - 6.0 270 8.5", false},
      {"1/15/2010 13 . 6.0 270 8.5", false},
      {"1/15/2010 13 -. 6.0 270 8.5", false},
      {"1/15/2010 13 --1 6.0 270 8.5", false},
      {"1/15/2010 1.0 1 6.0 270 8.5", false},                  // an hour with a point
      {"1/15/2010 13 1 6.0 270.0 8.5", false},                 // a direction with a point
      {"1/15/2010 2147483648 1 6.0 270 8.5", false},           // beyond a 4-byte integer
      {"1/15/2010 13 1 6.0 270 12345678901234567890", false},  // 20 digits
      {"1/15/2010 13 1 6.0 270 9007199254740993", false},      // no exact quotient
  };
  // Each line into a fresh record, and each twice: the second time its values' texts are in the
  // memo, from its own first reading or from another line's.
  const auto memo = std::make_unique<convert::value_memo>();
  for (int pass = 0; pass < 2; ++pass) {
    for (const auto& row : rows) {
      data_line scanned;
      scanned.memo = memo.get();
      data_line general;
      EXPECT_EQ(check_line(row.line, scanned, general), row.taken) << row.line;
    }
  }
  // A line longer than the scan reads is the general path's, with the same record.
  const std::string plain = "1/15/2010 13 1.25 6.0 270 8.5 0.42";
  const std::string padded = plain + std::string(300, ' ');
  data_line scanned;
  data_line general;
  EXPECT_FALSE(check_line(padded, scanned, general));
  data_line short_line;
  convert::parse_data_line(plain, short_line);
  EXPECT_EQ(values_of(general), values_of(short_line));
}

TEST(plain_line, a_line_starting_with_the_date_kept_is_read_whole_unless_the_scan_kept_it) {
  // The second line starts with the characters the first kept as its date. A date the scan kept
  // is a whole plain date, so the second has it too; one the general path kept may be part of a
  // longer date, which only reading the second line whole can tell.
  const struct {
    std::string_view first;
    std::string_view second;
  } rows[] = {
      {"1/15/2010 13 1.25 6.0 270 8.5 0.42", "1/15/2010 14 1.5 6.5 280 9.0 0.40"},
      {"1/15/2010 13 1.25 6.0 270 8.5 0.42", "1/15/20101 2 3 4 5 6"},
      {"1/1520 7 1 2 3 4 5 6", "1/1520 7 1 2 3 4 5 6 /"},  // no second slash, then a late one
      {"1/ 15/2010 13 1 2 3 4 5", "1/ 15/2010 14 1 2 3 4 5"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.first) + " | " + std::string(row.second));
    reused_line scanned;
    data_line general;
    check_line(row.first, scanned.line, general);
    check_line(row.second, scanned.line, general);
  }
}

/// A record's line converted straight to its value fields, as a run converts a file's lines:
/// with the memo of fields, into a record reused from line to line.
struct converted_line {
  std::unique_ptr<convert::plain_converter> converter =
      std::make_unique<convert::plain_converter>();
  data_line line;
  std::array<convert::value_end, 5> ends;
};

/// Converts `line` straight into `straight` and by `convert_line` into `whole`; when it goes
/// straight, the two must give the same date, hour and value fields. Returns whether it did.
bool check_conversion(std::string_view line, double conv, converted_line& straight,
                      data_line& whole) {
  SCOPED_TRACE(std::string(line) + " conv " + std::to_string(conv));
  const bool taken = straight.converter->convert(line, conv, straight.line, straight.ends);
  bool whole_failed = false;
  try {
    convert::convert_line(line, conv, whole);
  } catch (const textio::failure&) {
    whole_failed = true;
  }
  if (!taken) {
    // As the run does: the record the line did not go straight into reads it whole.
    try {
      convert::convert_line(line, conv, straight.line);
    } catch (const textio::failure&) {
    }
    return false;
  }
  EXPECT_FALSE(whole_failed);
  const convert::data_record& r = straight.line.values;
  const convert::data_record& w = whole.values;
  EXPECT_EQ((std::array{r.year, r.month, r.day, r.hour}),
            (std::array{w.year, w.month, w.day, w.hour}));
  std::string fields;
  for (const convert::value_end& end : straight.ends) {
    fields.append(end.field.data(), end.field.size());
    EXPECT_EQ(std::string_view(end.record_end.data(), 2), "\r\n");
  }
  EXPECT_EQ(fields, fields_of(whole, true));
  return true;
}

/// A random value token: mostly plain, now and then with a character the scan refuses.
std::string random_value(std::mt19937_64& rng) {
  const auto pick = [&rng](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(rng);
  };
  std::string token;
  if (pick(0, 3) == 0) token += '-';
  const int integer_digits = pick(0, 6);
  for (int i = 0; i < integer_digits; ++i) token += static_cast<char>('0' + pick(0, 9));
  if (pick(0, 2) != 0) {
    token += '.';
    const int decimals = pick(0, 5);
    for (int i = 0; i < decimals; ++i) token += static_cast<char>('0' + pick(0, 9));
  }
  if (pick(0, 30) == 0) {
    constexpr std::string_view odd = "+-./,eEdD*'\"\r\t x0";
    token.insert(static_cast<std::size_t>(pick(0, static_cast<int>(token.size()))), 1,
                 odd[static_cast<std::size_t>(pick(0, static_cast<int>(odd.size()) - 1))]);
  }
  return token;
}

/// Appends a value list of 4 to 7 random values to `line`, each after a blank or now and then
/// two: the hour from `hour`, the direction from `dir`, the others from `random_value`.
template <typename Hour, typename Dir>
void append_values(std::string& line, std::mt19937_64& rng, Hour hour, Dir dir) {
  const std::size_t values = 4 + rng() % 4;
  for (std::size_t i = 0; i < values; ++i) {
    line += rng() % 8 == 0 ? "  " : " ";
    line += i == 0 ? hour() : i == 3 ? dir() : random_value(rng);
  }
}

TEST(plain_line, every_line_taken_reads_as_the_general_path_reads_it) {
  std::mt19937_64 rng(20100117);
  // Reused from line to line, as the run reuses its record: the date memo and every carried
  // value must follow the line.
  reused_line reused;
  data_line& scanned = reused.line;
  data_line general;
  int taken = 0;
  std::string date;
  constexpr int lines = 100000;
  for (int n = 0; n < lines; ++n) {
    // Half the lines keep the date of the line before, as hourly data do; a new date is now and
    // then one the scan leaves to the general path, which keeps it too, or a year cut short.
    if (n == 0 || rng() % 2 == 0) {
      const std::string month = std::to_string(1 + rng() % 12);
      const std::string day = std::to_string(1 + rng() % 31);
      const std::string year = std::to_string(1990 + rng() % 30);
      switch (rng() % 8) {
        case 0:
          date = month + "/ " + day + '/' + year;
          break;
        case 1:
          date = month + '/' + day + '/' + year.substr(0, 3);
          break;
        default:
          date = month + '/' + day + '/' + year;
      }
    }
    std::string line = date;
    const auto small = [&rng] { return std::to_string(rng() % 400); };
    append_values(line, rng, small, small);
    if (rng() % 10 == 0) line.append(rng() % 5, ' ');
    if (check_line(line, scanned, general)) ++taken;
    if (HasFailure()) return;
  }
  // Most lines are plain: the comparison is not empty.
  EXPECT_GT(taken, lines / 3);
}

TEST(plain_line, every_line_converted_straight_gives_the_fields_of_its_cleaned_record) {
  std::mt19937_64 rng(20270104);
  converted_line straight;
  data_line whole;
  // Offsets the water level's digits stay exact with, and ones they do not, as stations have
  // them one after another: each keeps the fields it made for the texts of another.
  const double offsets[] = {convert::no_offset,
                            0.0,
                            -0.0,
                            1.25,
                            -2.3456,
                            0.123456,
                            1e-5,
                            1e15,
                            std::numeric_limits<double>::quiet_NaN()};
  double conv = convert::no_offset;
  int taken = 0;
  std::string date = "1/1/2000";
  constexpr int lines = 100000;
  for (int n = 0; n < lines; ++n) {
    if (n % 500 == 0) conv = offsets[rng() % std::size(offsets)];
    if (rng() % 4 == 0) {
      date = std::to_string(1 + rng() % 12) + '/' + std::to_string(1 + rng() % 31) + '/' +
             std::to_string(1990 + rng() % 30);
    }
    std::string line = date;
    // Hours of HHMM, and negative directions that the cleaning turns into missing ones.
    append_values(
        line, rng, [&rng] { return std::to_string(rng() % 2400); },
        [&rng] { return std::to_string(static_cast<int>(rng() % 400) - 20); });
    if (check_conversion(line, conv, straight, whole)) ++taken;
    if (HasFailure()) return;
  }
  EXPECT_GT(taken, lines / 4);
}

// Hourly files repeat the places of their values from line to line: lines that keep the blanks of
// the line before, with other digits, a character the scan refuses, or one value fewer or more.
TEST(plain_line, lines_with_the_blanks_of_the_line_before_convert_as_any_other) {
  std::mt19937_64 rng(20270105);
  converted_line straight;
  data_line whole;
  // '#' stands for a digit; each shape's values keep their widths.
  const std::string_view shapes[] = {
      "1/2/2003 # #.## #.# ### #.# -#.##", "1/2/2003 ## #.## #.# ### #.# -#.##",
      "1/2/2003 ## ##.## #.# ## ##.# #.##", "1/2/2003 ## #.## #.# ### #.#",
      "1/2/2003 ## #.## #.# ### #.# #.## ##"};
  const std::string_view odd = "-.x+e,/";
  const double offsets[] = {convert::no_offset, 0.19, -0.47, 1e-5};
  std::size_t taken = 0;
  constexpr std::size_t lines = 50000;
  std::size_t shape = 0;
  for (std::size_t n = 0; n < lines; ++n) {
    // Runs of one shape, as a file has them, now and then another.
    if (rng() % 16 == 0) shape = rng() % std::size(shapes);
    std::string line(shapes[shape]);
    for (char& c : line) {
      if (c == '#') c = static_cast<char>('0' + rng() % 10);
    }
    if (rng() % 40 == 0) {
      // A character in place of one, the blanks kept: the same places, a text that may be none.
      std::size_t at = 9 + rng() % (line.size() - 9);
      while (line[at] == ' ') at = 9 + rng() % (line.size() - 9);
      line[at] = odd[rng() % odd.size()];
    }
    const double conv = offsets[(n / 3000) % std::size(offsets)];
    if (check_conversion(line, conv, straight, whole)) ++taken;
    if (HasFailure()) return;
  }
  EXPECT_GT(taken, lines * 9 / 10);
}

}  // namespace
