// SPDX-License-Identifier: Apache-2.0
// Values written from the digits a data line gave: for every token, the F14.4 field written from
// the carried digits must be the field of the double that the line's text reads as, after
// cleaning and the water level's offset; and only tokens whose field the digits fix exactly are
// carried at all.

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "convert/data_line.h"
#include "convert/series.h"
#include "convert/stations.h"
#include "testing/device_output.h"
#include "testing/temp_dir.h"
#include "textio/channel.h"
#include "textio/fixed_fields.h"

namespace {

using convert::data_line;

/// A token the fast list read takes: an optional minus, then digits with at most one point.
bool plain_shape(std::string_view token) {
  if (!token.empty() && token.front() == '-') token.remove_prefix(1);
  const std::size_t point = token.find('.');
  const std::string_view integer = token.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view{} : token.substr(point + 1);
  const auto digits_only = [](std::string_view s) {
    return s.find_first_not_of("0123456789") == std::string_view::npos;
  };
  return digits_only(integer) && digits_only(fraction) && integer.size() + fraction.size() >= 1 &&
         integer.size() + fraction.size() <= 15;
}

/// A plain token of at most 8 digits before the point and at most 4 after it.
bool carries(std::string_view token) {
  if (!plain_shape(token)) return false;
  if (token.front() == '-') token.remove_prefix(1);
  const std::size_t point = token.find('.');
  if (point == std::string_view::npos) return token.size() <= 8;
  return point <= 8 && token.size() - point - 1 <= 4;
}

/// The double that `token` stands for, read independently of the reader under test: a leading
/// plus and a D exponent, which std::from_chars does not take, are rewritten first.
double value_of(std::string_view token) {
  std::string text(token.substr(!token.empty() && token.front() == '+' ? 1 : 0));
  for (char& c : text) {
    if (c == 'd' || c == 'D') c = 'e';
  }
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  EXPECT_TRUE(error == std::errc{} && end == text.data() + text.size()) << token;
  return value;
}

/// The shortest text of `value`, for traces.
std::string shortest(double value) {
  std::array<char, 32> text;
  const auto result = std::to_chars(text.data(), text.data() + text.size(), value);
  return std::string(text.data(), result.ptr);
}

std::string field_of(double value) {
  std::array<char, 14> field;
  textio::fixed_real(value, field);
  return std::string(field.data(), field.size());
}

/// The field the series writer writes for the quantity at `index` of `record`.
std::string written_field(const data_line& record, double value, std::size_t index) {
  std::array<char, 14> field;
  convert::real_field(value, record.digits.reals[index], field);
  return std::string(field.data(), field.size());
}

/// Tokens at the edges of the carried form and just past them, and the forms of zero.
const std::vector<std::string> edge_tokens = {
    "0",
    "-0",
    "-0.",
    "-0.0",
    "-.0",
    ".0",
    "0.",
    "-.0000",
    "-0.0000",
    "0.0000",
    "1",
    "-1",
    "-1.",
    "-1.0000",
    "-0.9999",
    "-.9999",
    "-0.99999",
    "-1.00001",
    "-0.5",
    "-0.0001",
    ".0001",
    "99999999",
    "-99999999",
    "99999999.9999",
    "-99999999.9999",
    "00000000.0001",
    "000000000.5",
    "999999999",
    "-999999999.9999",
    "1.00005",
    "0.00005",
    "-0.00005",
    "2.5",
    "1.23456",
    "12345678.12345",
    "-999",
    "-999.0",
    "999",
    "100000000",
    "1e2",
    "+1.5",
    "1.5d0",
    "-1.5E-1",
    "0.1",
    "0.3",
    "4503599627.3705",
};

/// A random token: mostly of the carried form, sometimes one digit too many on either side.
std::string random_token(std::mt19937_64& rng) {
  const auto pick = [&rng](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(rng);
  };
  std::string token;
  if (pick(0, 2) == 0) token += '-';
  const int integer_digits = pick(0, 9);
  const bool point = pick(0, 3) != 0 || integer_digits == 0;
  const int decimals = point ? pick(integer_digits == 0 ? 1 : 0, 5) : 0;
  // Nines and zeros most often: the roundings and overflows sit next to them.
  const auto digit = [&]() {
    const int roll = pick(0, 3);
    return roll == 0 ? '9' : roll == 1 ? '0' : static_cast<char>('0' + pick(0, 9));
  };
  for (int i = 0; i < integer_digits; ++i) token += digit();
  if (point) token += '.';
  for (int i = 0; i < decimals; ++i) token += digit();
  return token;
}

/// Offsets that are the nearest double of a count of ten-thousandths, and some that are not.
constexpr double offsets[] = {0.0,
                              -0.0,
                              0.35,
                              -0.12,
                              0.1,
                              -9999.0,
                              1234.5678,
                              99999999.9999,
                              -99999999.9999,
                              0.12345,
                              1.0 / 3.0,
                              1e300,
                              std::numeric_limits<double>::quiet_NaN()};

/// Converts a line of the tokens (hour 1, direction 270) into `record` and checks each quantity.
void check_line(data_line& record, const std::array<std::string, 4>& tokens, bool with_watlev,
                double conv) {
  const std::string line = "1/1/2010 1 " + tokens[0] + ' ' + tokens[1] + " 270 " + tokens[2] +
                           (with_watlev ? ' ' + tokens[3] : std::string{});
  SCOPED_TRACE(line + " conv " + shortest(conv));
  convert::convert_line(line, conv, record);

  bool line_plain = true;
  for (std::size_t i = 0; i < (with_watlev ? 4u : 3u); ++i) line_plain &= plain_shape(tokens[i]);
  const bool offset_exact =
      std::fabs(conv * 1e4) < 1e12 && std::nearbyint(conv * 1e4) / 1e4 == conv;

  const struct {
    double value;
    std::size_t index;
  } quantities[] = {{record.values.hs, convert::value_index::hs},
                    {record.values.tm, convert::value_index::tm},
                    {record.values.tp, convert::value_index::tp},
                    {record.values.watlev, convert::value_index::watlev}};
  for (std::size_t q = 0; q < 4; ++q) {
    SCOPED_TRACE("quantity " + std::to_string(q));
    const bool given = q < 3 || with_watlev;
    double expected = convert::missing;
    bool expect_carried = false;
    if (given) {
      expected = value_of(tokens[q]);
      if (expected <= -1) expected = convert::missing;
      expect_carried = line_plain && carries(tokens[q]) && expected != convert::missing;
      if (q == 3 && conv != convert::no_offset && expected != convert::missing) {
        expected += conv;
        expect_carried &= offset_exact;
      }
    }
    EXPECT_EQ(std::bit_cast<std::uint64_t>(quantities[q].value),
              std::bit_cast<std::uint64_t>(expected));
    EXPECT_EQ(record.digits.reals[quantities[q].index].carried, expect_carried);
    EXPECT_EQ(written_field(record, quantities[q].value, quantities[q].index), field_of(expected));
  }
}

TEST(carried_digits, edge_tokens_give_the_field_of_their_double_in_every_position) {
  data_line record;  // reused: a line's digits must never reach the next line
  for (const double conv : offsets) {
    for (const std::string& token : edge_tokens) {
      for (const bool with_watlev : {true, false}) {
        check_line(record, {token, "0.5", token, token}, with_watlev, conv);
        check_line(record, {"-0.5", token, "7", token}, with_watlev, conv);
      }
    }
  }
}

TEST(carried_digits, random_tokens_give_the_field_of_their_double) {
  std::mt19937_64 rng(20100115);
  data_line record;
  for (int i = 0; i < 200000; ++i) {
    const double conv = offsets[rng() % std::size(offsets)];
    std::array<std::string, 4> tokens;
    for (std::string& token : tokens) {
      // Now and then a token of the full reader's forms, which no digits of the line survive.
      token = rng() % 50 == 0 ? edge_tokens[rng() % edge_tokens.size()] : random_token(rng);
    }
    check_line(record, tokens, rng() % 4 != 0, conv);
    if (HasFailure()) return;
  }
}

/// The I14 field of `value` as written from the integer.
std::string integer_field_of(std::int32_t value) {
  std::array<char, 14> field;
  textio::fixed_int(value, field);
  return std::string(field.data(), field.size());
}

/// Converts a line with the direction token `dir` and checks its value, whether its text is
/// carried, and that the field written is the integer's.
void check_direction(data_line& record, const std::string& dir, const std::string& watlev) {
  const std::string line = "1/1/2010 1 0.5 0.5 " + dir + " 0.5" + watlev;
  SCOPED_TRACE(line);
  convert::convert_line(line, 0.0, record);
  std::int32_t expected = convert::missing;
  std::string_view magnitude(dir);
  const bool negative = !magnitude.empty() && magnitude.front() == '-';
  if (negative) magnitude.remove_prefix(1);
  std::int32_t value = 0;
  const auto [end, error] =
      std::from_chars(magnitude.data(), magnitude.data() + magnitude.size(), value);
  ASSERT_TRUE(error == std::errc{} && end == magnitude.data() + magnitude.size());
  expected = negative ? (value == 0 ? 0 : convert::missing) : value;
  EXPECT_EQ(record.values.dir, expected);
  // Digits only, no leading zero: the text is the field's; "-0" and "007" are not carried.
  const bool plain_digits = !negative && (magnitude.size() == 1 || magnitude.front() != '0');
  EXPECT_EQ(record.digits.dir.carried, plain_digits);
  std::array<char, 14> field;
  convert::direction_field(record.values.dir, record.digits.dir, field);
  EXPECT_EQ(std::string(field.data(), field.size()), integer_field_of(expected));
}

TEST(carried_digits, a_direction_of_plain_digits_is_written_from_its_text) {
  data_line record;
  for (const char* dir : {"0", "-0", "00", "007", "270", "360", "1", "-1", "-999", "2147483647",
                          "0002147483647", "1000000000", "-2147483647"}) {
    for (const char* watlev : {"", " 0.3"}) check_direction(record, dir, watlev);
  }
  std::mt19937_64 rng(20100116);
  for (int i = 0; i < 20000; ++i) {
    std::string dir = rng() % 4 == 0 ? "-" : "";
    const std::size_t digits = 1 + rng() % 10;
    for (std::size_t d = 0; d < digits; ++d) {
      dir += static_cast<char>('0' + rng() % 10);  // a leading zero one time in ten
    }
    const std::size_t sign = dir[0] == '-' ? 1 : 0;
    if (digits == 10 && dir.compare(sign, 10, "2147483647") > 0) {
      continue;  // beyond a 4-byte integer: the general path's overflow
    }
    check_direction(record, dir, rng() % 2 == 0 ? "" : " -0.25");
    if (HasFailure()) return;
  }
}

/// Lines that the general path reads whose direction is read there too: no text is carried, and
/// the field is the integer's.
TEST(carried_digits, a_direction_read_by_the_general_path_is_written_from_its_value) {
  data_line record;
  for (const char* line : {"1/1/2010 1 0.5 0.5 270 0.5 1e0", "1/1/2010 1 0.5 0.5 +270 0.5",
                           "1/1/2010 1 0.5 0.5 270,0.5", "1/ 1/2010 1 0.5 0.5 270 0.5",
                           "1/1/2010 1 0.5 0.5 270 0.5 0.1/"}) {
    SCOPED_TRACE(line);
    convert::convert_line("1/1/2010 1 0.5 0.5 5 0.5", 0.0, record);
    ASSERT_TRUE(record.digits.dir.carried);
    convert::convert_line(line, 0.0, record);
    std::array<char, 14> field;
    convert::direction_field(record.values.dir, record.digits.dir, field);
    EXPECT_EQ(std::string(field.data(), field.size()), integer_field_of(record.values.dir));
    EXPECT_EQ(record.values.dir, 270);
  }
}

TEST(carried_digits, the_series_writer_writes_the_fields_of_the_doubles) {
  testing_support::scoped_temp_dir dir;
  const char* const lines[] = {"1/15/2010 13 1.25 6.0 270 8.5 0.42",
                               "1/15/2010 14 -0 -.0 5 -0.0000 -0",
                               "1/15/2010 15 99999999.9999 0.00005 5 -0.9999 -99999999.9999",
                               "1/15/2010 16 1 2 3 4", "1/15/2010 17 -1.5 1e2 4 +5 -0.5"};
  std::vector<std::string> expected(convert::series_file_names.size());
  {
    const testing_support::device_output out;
    textio::channel_table channels(out.fd);
    convert::series_files files(channels);
    data_line record;
    for (const char* line : lines) {
      for (const double conv : {0.0, -0.0, 0.35, -9999.0, 1.0 / 3.0}) {
        convert::convert_line(line, conv, record);
        files.write_records(record);
        // The same doubles without digits take the double path for every quantity.
        data_line doubles;
        doubles.values = record.values;
        files.write_records(doubles);
      }
    }
    files.close();
  }
  for (const std::string_view name : convert::series_file_names) {
    SCOPED_TRACE(name);
    const std::string text = testing_support::read_file(std::string(name));
    // Three header lines, then pairs of record lines of 56 characters and CR LF.
    std::size_t at = 0;
    for (int i = 0; i < 3; ++i) at = text.find("\r\n", at) + 2;
    const std::string_view records = std::string_view(text).substr(at);
    ASSERT_EQ(records.size() % (2 * 58), 0u);
    for (std::size_t pair = 0; pair < records.size(); pair += 2 * 58) {
      EXPECT_EQ(records.substr(pair, 58), records.substr(pair + 58, 58));
    }
  }
}

}  // namespace
