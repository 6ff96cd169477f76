// SPDX-License-Identifier: Apache-2.0
#include "textio/fixed_fields.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "testing/expected_output.h"

namespace textio {
namespace {

struct row {
  double value;
  std::string_view expected;
};

std::string real_field(double value) {
  std::array<char, 14> field;
  field.fill('?');
  fixed_real(value, field);
  return std::string(field.data(), field.size());
}

std::string scaled_field(bool negative, std::uint64_t scaled) {
  std::array<char, 14> field;
  field.fill('?');
  fixed_scaled(negative, scaled, field);
  return std::string(field.data(), field.size());
}

std::string int_field(std::int32_t value, std::size_t width) {
  std::string field(width, '?');
  fixed_int(value, field);
  return field;
}

using testing_support::hex;

constexpr double infinity = std::numeric_limits<double>::infinity();

TEST(fixed_fields, int_fields) {
  const struct {
    std::int32_t value;
    std::string_view i7;
    std::string_view i14;
  } rows[] = {
      {0, "      0", "             0"},          {13, "     13", "            13"},
      {2011, "   2011", "          2011"},       {-999, "   -999", "          -999"},
      {9999999, "9999999", "       9999999"},    {-999999, "-999999", "       -999999"},
      {10000000, "*******", "      10000000"},   {-1000000, "*******", "      -1000000"},
      {2147483647, "*******", "    2147483647"}, {-2147483647 - 1, "*******", "   -2147483648"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.value);
    EXPECT_EQ(int_field(r.value, 7), r.i7);
    EXPECT_EQ(int_field(r.value, 14), r.i14);
  }
}

// The same rule holds for any width; the free-form integer's 11 columns are free_form_writer's
// int_fields.
TEST(fixed_fields, int_fields_of_other_widths) {
  const struct {
    std::int32_t value;
    std::size_t width;
    std::string_view expected;
  } rows[] = {
      {5, 1, "5"},
      {-5, 1, "*"},
      {-5, 2, "-5"},
      {-12, 3, "-12"},
      {2147483647, 10, "2147483647"},
      {-2147483647 - 1, 10, "**********"},
      {-2147483647 - 1, 20, "         -2147483648"},
      {1000000000, 9, "*********"},
      {999999999, 9, "999999999"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.expected);
    EXPECT_EQ(int_field(r.value, r.width), r.expected);
  }
}

TEST(fixed_fields, real_fields) {
  const row rows[] = {
      {1.25, "        1.2500"},
      {29.5, "       29.5000"},
      {-999.0, "     -999.0000"},
      {0.05, "        0.0500"},
      {0.5, "        0.5000"},
      {-0.5, "       -0.5000"},
      {0.09999, "        0.1000"},
      {12.34567, "       12.3457"},
      {0.0, "        0.0000"},
      // The sign stays on negative zero and on negative values that round to zero.
      {-0.0, "       -0.0000"},
      {-0.00004, "       -0.0000"},
      {-0x0.0000000000001p-1022, "       -0.0000"},
      {0x0.0000000000001p-1022, "        0.0000"},
      {std::numeric_limits<double>::quiet_NaN(), "           NaN"},
      {std::bit_cast<double>(std::uint64_t{0xfff8000000000000}), "           NaN"},
      {infinity, "     +Infinity"},
      {-infinity, "     -Infinity"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(hex(r.value));
    EXPECT_EQ(real_field(r.value), r.expected);
  }
}

// Rounding works on the exact binary value: only exact halves (odd multiples of 1/32) go away
// from zero; everything else goes to the nearer side, however close to the half it lies.
TEST(fixed_fields, real_rounding) {
  const row rows[] = {
      {0.03125, "        0.0313"},
      {-0.03125, "       -0.0313"},
      {0x1.0000000000001p-5, "        0.0313"},
      {0x1.fffffffffffffp-6, "        0.0312"},
      {1.03125, "        1.0313"},
      {2.00005, "        2.0000"},                // 2.0000499999999998834...
      {1.00005, "        1.0001"},                // 1.0000500000000001055...
      {0.00005, "        0.0001"},                // 0.0000500000000000000023...
      {0x1.a36e2eb1c432cp-15, "        0.0000"},  // 0.0000499999999999999956...
      {-0x1.a36e2eb1c432cp-15, "       -0.0000"},
      {0x1p-15, "        0.0000"},
      // A carry through every digit adds one before the point.
      {0.99995, "        1.0000"},    // 0.99995000000000000550...
      {999.99995, "     1000.0000"},  // 999.99995000000001255...
      {-999.99995, "    -1000.0000"},
      {99.99995, "       99.9999"},  // 99.999949999999998340...
  };
  for (const row& r : rows) {
    SCOPED_TRACE(hex(r.value));
    EXPECT_EQ(real_field(r.value), r.expected);
  }
}

// Positive results fit below 10^9, negative ones above -10^8, decided after rounding.
TEST(fixed_fields, real_overflow_bounds) {
  const row rows[] = {
      {999999999.9999, "999999999.9999"},
      {999999999.96875, "999999999.9688"},
      {0x1.dcd64fffffe5cp+29, "999999999.9999"},  // 999999999.99994993...
      {999999999.99995, "**************"},        // 999999999.99995005...
      {999999999.99996, "**************"},
      {1e9, "**************"},
      {0x1.fffffffffffffp+29, "**************"},  // just below 2^30
      {0x1p+52, "**************"},
      {1e20, "**************"},
      {std::numeric_limits<double>::max(), "**************"},
      {-99999999.9999, "-99999999.9999"},
      {-99999999.96875, "-99999999.9688"},
      {-0x1.7d783fffff2e4p+26, "-99999999.9999"},  // -99999999.99994999...
      {-99999999.99995, "**************"},         // -99999999.99995000...
      {-1e8, "**************"},
      {-1e9, "**************"},
      {-std::numeric_limits<double>::max(), "**************"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(hex(r.value));
    EXPECT_EQ(real_field(r.value), r.expected);
  }
}

// Six I7 fields and one F14.4 or I14 field joined with nothing between: 56 characters.
std::array<char, 56> integer_fields(std::int32_t hour) {
  std::array<char, 56> record;
  record.fill('?');
  const std::int32_t ints[] = {2011, 7, 4, hour, 0, 0};
  for (std::size_t i = 0; i < 6; ++i) fixed_int(ints[i], std::span(record).subspan(7 * i, 7));
  return record;
}

std::string record_line(std::int32_t hour, double last) {
  std::array<char, 56> record = integer_fields(hour);
  fixed_real(last, std::span(record).subspan<42, 14>());
  return std::string(record.data(), record.size());
}

std::string record_line(std::int32_t hour, std::int32_t last) {
  std::array<char, 56> record = integer_fields(hour);
  fixed_int(last, std::span(record).subspan(42, 14));
  return std::string(record.data(), record.size());
}

TEST(fixed_fields, record_lines) {
  const std::string head = "   2011      7      4     13      0      0";
  EXPECT_EQ(record_line(13, 1.25), head + "        1.2500");
  EXPECT_EQ(record_line(13, 275), head + "           275");
  EXPECT_EQ(record_line(13, -999.0), head + "     -999.0000");
  EXPECT_EQ(record_line(13, -999), head + "          -999");
  // A full I7 field touches its neighbours; one that does not fit leaves them intact.
  EXPECT_EQ(record_line(9999999, 0.5), "   2011      7      49999999      0      0        0.5000");
  EXPECT_EQ(record_line(-1000000, 1e10),
            "   2011      7      4*******      0      0**************");
}

// The 4-decimal field of the exact binary expansion cut half up: digits after the fourth
// decimal of 5 or more round the magnitude up.
std::string expected_field(double value) {
  std::array<char, 1500> text;  // 309 integer digits, the point, 1100 decimals
  const auto result = std::to_chars(text.data(), text.data() + text.size(), std::fabs(value),
                                    std::chars_format::fixed, 1100);  // exact: 1074 suffice
  const char* const t = text.data();
  const char* const end = result.ptr;
  const char* const point = std::find(t, end, '.');
  std::string kept(t, point + 5);  // "ddd.dddd"
  if (point[5] >= '5') {
    std::size_t i = kept.size();
    while (i > 0 && (kept[i - 1] == '9' || kept[i - 1] == '.')) {
      if (kept[i - 1] == '9') kept[i - 1] = '0';
      --i;
    }
    if (i == 0) {
      kept.insert(0, 1, '1');
    } else {
      ++kept[i - 1];
    }
  }
  if (std::signbit(value)) kept.insert(0, 1, '-');
  if (kept.size() > 14) return std::string(14, '*');
  return std::string(14 - kept.size(), ' ') + kept;
}

TEST(fixed_fields, real_matches_exact_rounding) {
  std::mt19937_64 random(7);
  std::vector<double> values;
  const auto sign = [&](double v) { return random() % 2 != 0 ? -v : v; };
  // Random bits at magnitudes from 2^-20 to 2^32.
  for (int i = 0; i < 150000; ++i) {
    const auto mantissa = static_cast<double>(random() >> 11);
    values.push_back(sign(std::ldexp(mantissa, static_cast<int>(random() % 53) - 73)));
  }
  // Around the halfway points (2j + 1) / 20000 of every magnitude: the quotient is the double
  // nearest to the half, its neighbours lie on either side.
  for (int i = 0; i < 50000; ++i) {
    std::uint64_t limit = 1;
    for (auto digits = random() % 14; digits > 0; --digits) limit *= 10;
    const double half = sign(static_cast<double>(2 * (random() % limit) + 1) / 20000.0);
    values.push_back(half);
    values.push_back(std::nextafter(half, 0.0));
    values.push_back(std::nextafter(half, infinity));
  }
  // The halves that are doubles: odd multiples of 1/32.
  for (int i = 0; i < 10000; ++i) {
    const std::uint64_t limit = std::uint64_t{1} << (random() % 36);
    values.push_back(sign(static_cast<double>(2 * (random() % limit) + 1) / 32));
  }
  // Whole numbers of every magnitude to 2^31, which need no rounding, and their neighbours.
  for (int i = 0; i < 20000; ++i) {
    const auto whole = static_cast<double>(random() >> (33 + random() % 31));
    values.insert(values.end(), {sign(whole), std::nextafter(whole, 0.0),
                                 std::nextafter(whole, infinity), -999.0, 1.0});
  }
  // Thousands of ulps on both sides of the overflow bounds and of the smallest nonzero results.
  for (const double bound : {999999999.99995, -99999999.99995, 0.00005, -0.00005}) {
    double below = bound;
    double above = bound;
    for (int i = 0; i < 2000; ++i) {
      values.push_back(below);
      values.push_back(above);
      below = std::nextafter(below, 0.0);
      above = std::nextafter(above, bound > 0 ? infinity : -infinity);
    }
  }
  for (const double value : values) {
    const std::string got = real_field(value);
    if (got != expected_field(value)) {
      ADD_FAILURE() << hex(value) << ": got '" << got << "', expected '" << expected_field(value)
                    << "'";
      return;
    }
  }
}

// The field of a count of ten-thousandths as text of its integer parts: sign, quotient, point,
// 4-digit remainder, right-aligned, asterisks when longer than the field.
std::string expected_scaled_field(bool negative, std::uint64_t scaled) {
  std::array<char, 40> text;
  const int n = std::snprintf(text.data(), text.size(), "%s%llu.%04llu", negative ? "-" : "",
                              static_cast<unsigned long long>(scaled / 10000),
                              static_cast<unsigned long long>(scaled % 10000));
  const auto length = static_cast<std::size_t>(n);
  if (length > 14) return std::string(14, '*');
  return std::string(14 - length, ' ') + std::string(text.data(), length);
}

TEST(fixed_fields, scaled_fields) {
  const struct {
    bool negative;
    std::uint64_t scaled;
    std::string_view expected;
  } rows[] = {
      {false, 0, "        0.0000"},
      {true, 0, "       -0.0000"},
      {false, 1, "        0.0001"},
      {true, 1, "       -0.0001"},
      {false, 12500, "        1.2500"},
      {true, 99'999, "       -9.9999"},
      {true, 100'000, "      -10.0000"},
      {false, 99'999'999, "     9999.9999"},
      {true, 99'999'999, "    -9999.9999"},
      {false, 100'000'000, "    10000.0000"},
      {true, 100'000'000, "   -10000.0000"},
      {false, 999'999'999'999, " 99999999.9999"},
      {true, 999'999'999'999, "-99999999.9999"},
      {false, 1'000'000'000'000, "100000000.0000"},
      {true, 1'000'000'000'000, "**************"},
      {false, 9'999'999'999'999, "999999999.9999"},
      {false, 10'000'000'000'000, "**************"},
      {false, 10'000'000'000'001, "**************"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.scaled);
    EXPECT_EQ(scaled_field(r.negative, r.scaled), r.expected);
    EXPECT_EQ(expected_scaled_field(r.negative, r.scaled), r.expected);  // the oracle agrees
  }
}

TEST(fixed_fields, scaled_matches_its_integer_parts) {
  std::vector<std::uint64_t> values;
  // Every value of the 4-digit groups before and after the point, in both places: below 10^8
  // one conversion takes both groups, above it each group is converted on its own.
  for (std::uint64_t k = 0; k < 10000; ++k) {
    values.push_back(k * 10000 + (9999 - k));
    values.push_back(k * 100'000'000 + k * 10000 + k);
    values.push_back((9999 - k) * 100'000'000 + k);
  }
  // Random counts of every length up to 14 digits, and every power of ten with its neighbours.
  std::mt19937_64 random(11);
  for (int i = 0; i < 100000; ++i) {
    std::uint64_t limit = 10;
    for (auto digits = random() % 14; digits > 0; --digits) limit *= 10;
    values.push_back(random() % limit);
  }
  for (std::uint64_t power = 1; power <= 100'000'000'000'000u; power *= 10) {
    values.insert(values.end(), {power - 1, power, power + 1});
  }
  for (const std::uint64_t scaled : values) {
    for (const bool negative : {false, true}) {
      const std::string got = scaled_field(negative, scaled);
      if (got != expected_scaled_field(negative, scaled)) {
        ADD_FAILURE() << (negative ? "-" : "") << scaled << ": got '" << got << "', expected '"
                      << expected_scaled_field(negative, scaled) << "'";
        return;
      }
    }
  }
}

}  // namespace
}  // namespace textio
