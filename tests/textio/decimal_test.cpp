// SPDX-License-Identifier: Apache-2.0
#include "textio/decimal.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "textio/free_form_reader.h"
#include "textio/record_input.h"

namespace textio::detail {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

struct row {
  std::string input;
  std::string expected;
};

/// The characters of `in` from its current one to the end of the record.
std::string rest_of(record_input& in) {
  std::string rest;
  for (int c = in.peek(); c < 256; c = in.peek()) {
    rest += static_cast<char>(c);
    in.take();
  }
  return rest;
}

/// A real's scans rendered: "-7250e-3 point sticky | rest ','" for a number, "inf", "nan" or "bad"
/// for the others, each after its sign, then where the scans stopped.
std::string scan_real(std::string_view text) {
  record_input in(text);
  parsed_decimal number;
  const int c = scan_exponent(in, scan_mantissa(in, in.peek(), number), number);
  EXPECT_EQ(c, in.peek());
  std::string out = number.negative ? "-" : number.has_sign ? "+" : "";
  switch (number.kind) {
    case decimal_kind::number:
      if (number.count <= uint64_digits) {
        out += std::to_string(number.head);
      } else {
        out.append(number.text.data(), number.count);
      }
      out += 'e' + std::to_string(number.scale);
      break;
    case decimal_kind::infinity:
      out += "inf";
      break;
    case decimal_kind::nan:
      out += "nan";
      break;
    case decimal_kind::bad:
      out += "bad";
      break;
  }
  if (number.has_point) out += " point";
  if (number.sticky) out += " sticky";
  return out + " | rest '" + rest_of(in) + "'";
}

TEST(decimal, scans_of_reals) {
  const std::string zeros(1000, '0');
  const std::string kept = std::string(1, '1').append(799, '0');  // 1 and 799 zeros
  const row rows[] = {
      {"007.250", "7250e-3 point | rest ''"},
      {"0.000125", "125e-6 point | rest ''"},
      {"100", "100e0 | rest ''"},
      {"10.05", "1005e-2 point | rest ''"},
      {"-0", "-0e0 | rest ''"},
      {"+.", "+0e0 point | rest ''"},
      {".e5", "0e5 point | rest ''"},
      {"1.5+3", "15e2 point | rest ''"},
      {"1.5D-3", "15e-4 point | rest ''"},
      {"1e0005", "1e5 | rest ''"},
      {"1e-400", "1e-400 | rest ''"},
      // Explicit exponents saturate at the first value of 16 digits; the point still counts.
      {"2.5e999999999999999999999", "25e9999999999999998 point | rest ''"},
      {"-1e-999999999999999999999", "-1e-9999999999999999 | rest ''"},
      // The integer holds 19 digits; from the 20th on, all of them are text.
      {"1234567890123456789", "1234567890123456789e0 | rest ''"},
      {"12345678901234567890", "12345678901234567890e0 | rest ''"},
      {"12345678901234567890123.45", "1234567890123456789012345e-2 point | rest ''"},
      // The scans stop where the number's text does; what follows is the reader's.
      {"12*3", "12e0 | rest '*3'"},
      {"1.5.2", "15e-1 point | rest '.2'"},
      {"1.5e3e3", "15e2 point | rest 'e3'"},
      {"2,", "2e0 | rest ','"},
      {"+", "+bad | rest ''"},
      {"e5", "bad | rest 'e5'"},
      {"1.5e", "bad point | rest ''"},
      {"1.5e+x", "bad point | rest 'x'"},
      {"Infinity", "inf | rest ''"},
      {"-nan", "-nan | rest ''"},
      {"+INF,", "+inf | rest ','"},
      {"inf+3", "inf | rest '+3'"},
      {"nano", "bad | rest ''"},
      {"infinityy", "bad | rest ''"},  // nine letters are read, no more
      {"infinityyy", "bad | rest 'y'"},
      // Leading zeros are no digits, however many; trailing ones are.
      {zeros + "1.5", "15e-1 point | rest ''"},
      {"0." + zeros + "1", "1e-1001 point | rest ''"},
      {"1" + zeros, kept + "e201 | rest ''"},
      // Beyond the kept digits only a non-zero one is noted, in the integer part or the fraction.
      {std::string(kept).append(4, '0').append("1"), kept + "e5 sticky | rest ''"},
      {std::string(801, '1'), std::string(800, '1') + "e1 sticky | rest ''"},
      {"0." + std::string(805, '3') + "e-5",
       std::string(800, '3') + "e-805 point sticky | rest ''"},
      {std::string(900, '9') + ".5", std::string(800, '9') + "e100 point sticky | rest ''"},
      {std::string(800, '7') + ".000", std::string(800, '7') + "e0 point | rest ''"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.input.substr(0, 40));
    EXPECT_EQ(scan_real(r.input), r.expected);
  }
}

/// An integer's scan rendered: "-12 = -12 | rest 'x'", "2147483648 overflow", "- no digit".
std::string scan_int(std::string_view text) {
  record_input in(text);
  parsed_integer number;
  const int c = scan_integer(in, in.peek(), number);
  EXPECT_EQ(c, in.peek());
  std::string out = number.negative ? "-" : number.has_sign ? "+" : "";
  std::int32_t value = 4242;
  if (!number.any_digit) {
    out += " no digit";
  } else if (to_int32(number, value)) {
    out += std::to_string(number.magnitude) + " = " + std::to_string(value);
  } else {
    EXPECT_EQ(value, 4242) << "changed by an overflow";
    out += std::to_string(number.magnitude) + " overflow";
  }
  return out + " | rest '" + rest_of(in) + "'";
}

TEST(decimal, scans_of_integers) {
  const row rows[] = {
      {"2147483647", "2147483647 = 2147483647 | rest ''"},
      {"-2147483647", "-2147483647 = -2147483647 | rest ''"},
      {"+0012", "+12 = 12 | rest ''"},
      {"2147483648", "2147483648 overflow | rest ''"},
      {"-2147483648", "-2147483648 overflow | rest ''"},
      // The magnitude saturates one above the limit instead of wrapping.
      {"99999999999999999999999", "2147483648 overflow | rest ''"},
      {"18446744073709551617", "2147483648 overflow | rest ''"},
      {"-", "- no digit | rest ''"},
      {"x", " no digit | rest 'x'"},
      {"12x", "12 = 12 | rest 'x'"},
      {"7*3", "7 = 7 | rest '*3'"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.input);
    EXPECT_EQ(scan_int(r.input), r.expected);
  }
}

/// The double that std::from_chars makes of `text`; false when it reports anything but success.
bool reference(std::string_view text, double& value) {
  const std::from_chars_result result =
      std::from_chars(text.data(), text.data() + text.size(), value);
  return result.ec == std::errc{} && result.ptr == text.data() + text.size();
}

/// `text` scanned and converted; a text that is no real fails the test.
double convert(std::string_view text) {
  record_input in(text);
  parsed_decimal number;
  const int c = scan_exponent(in, scan_mantissa(in, in.peek(), number), number);
  EXPECT_EQ(c, record_input::line_end) << "the scans stopped early";
  double value = -12345.0;
  EXPECT_TRUE(to_double(number, value));
  return value;
}

std::uint64_t bits(double value) { return std::bit_cast<std::uint64_t>(value); }

// The exact path takes every product of an exact integer and an exact power of ten, and refuses
// just beyond: 2^53 + 1 is no double, nor is 10^23.
TEST(decimal, exact_path_bounds) {
  const struct {
    std::uint64_t digits;
    std::int64_t scale;
    bool exact;
  } rows[] = {
      {std::uint64_t{1} << 53, 22, true},
      {(std::uint64_t{1} << 53) + 1, 0, false},
      {std::uint64_t{1} << 53, -22, true},
      {1, 23, false},
      {1, -23, false},
      {0, 0, true},
      {9007199254740991, -3, true},
      {std::uint64_t{1} << 60, -1, false},
  };
  for (const auto& r : rows) {
    const std::string text = std::to_string(r.digits) + "e" + std::to_string(r.scale);
    SCOPED_TRACE(text);
    double value = -1;
    ASSERT_EQ(exact_decimal(r.digits, r.scale, value), r.exact);
    double expected = 0;
    ASSERT_TRUE(reference(text, expected));
    if (r.exact) {
      EXPECT_EQ(bits(value), bits(expected));
    }
    EXPECT_EQ(bits(convert(text)), bits(expected));
  }
  // Every product and quotient that the exact path takes is the nearest double.
  std::mt19937_64 random(5);
  for (int round = 0; round < 20000; ++round) {
    const std::uint64_t digits = random() >> (11 + random() % 53);
    const std::int64_t scale = static_cast<std::int64_t>(random() % 45) - 22;
    double value = 0;
    ASSERT_TRUE(exact_decimal(digits, scale, value));
    double expected = 0;
    const std::string text = std::to_string(digits) + "e" + std::to_string(scale);
    ASSERT_TRUE(reference(text, expected));
    ASSERT_EQ(bits(value), bits(expected)) << text;
  }
}

TEST(decimal, out_of_range_and_words) {
  const struct {
    std::string_view text;
    double expected;
  } rows[] = {
      {"1e400", inf},
      {"-1e400", -inf},
      {"1e-400", 0.0},
      {"-1e-400", -0.0},
      {"0e999999999999999999", 0.0},
      {"-0.000e-5", -0.0},
      {"1.7976931348623157e308", 0x1.fffffffffffffp+1023},
      {"1.7976931348623159e308", inf},
      {"4.9406564584124654e-324", 0x0.0000000000001p-1022},
      {"2.4703282292062328e-324", 0x0.0000000000001p-1022},
      {"2.4703282292062327e-324", 0.0},
      {"-Infinity", -inf},
      {"inf", inf},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(bits(convert(r.text)), bits(r.expected));
  }
  EXPECT_TRUE(std::isnan(convert("NaN")));
  EXPECT_TRUE(std::signbit(convert("-nan")));

  parsed_decimal bad;
  bad.kind = decimal_kind::bad;
  double value = 7;
  EXPECT_FALSE(to_double(bad, value));
  EXPECT_EQ(value, 7);
}

// Digits of every length, points anywhere and exponents well beyond the range of a double: the
// scan and conversion of a real, and the list reader that takes reals by them, agree with a
// correctly rounding reference.
TEST(decimal, agrees_with_from_chars) {
  const struct {
    std::uint64_t seed;
    std::array<std::size_t, 3> lengths;  ///< the most digits, one picked for each text
    bool leading_point;                  ///< a point may come before the first digit
    bool runs;                           ///< zeros and nines come more often
    int exponents;  ///< an exponent, when there is one, is below this in magnitude
  } shapes[] = {
      // Runs of zeros and nines make carries and sticky digits more likely.
      {20240601, {20, 40, 900}, false, true, 700},
      {20240602, {20, 40, 40}, true, false, 350},
  };
  for (const auto& shape : shapes) {
    std::mt19937_64 random(shape.seed);
    for (int round = 0; round < 5000; ++round) {
      std::string text = random() % 4 == 0 ? "-" : "";
      const std::size_t digits = 1 + random() % shape.lengths[random() % 3];
      const std::size_t point = random() % (digits + 1);
      for (std::size_t i = 0; i < digits; ++i) {
        if (i == point && (i != 0 || shape.leading_point)) text += '.';
        const std::uint64_t pick = random() % (shape.runs ? 12 : 10);
        text += pick == 10 ? '0' : pick == 11 ? '9' : static_cast<char>('0' + pick);
      }
      if (random() % 2 == 0) {
        const auto span = static_cast<std::uint64_t>(2 * shape.exponents);
        text += 'e' + std::to_string(static_cast<int>(random() % span) - shape.exponents);
      }
      SCOPED_TRACE(text.substr(0, 60));
      double expected = 0;
      if (!reference(text, expected)) continue;  // out of range: the tables check it
      ASSERT_EQ(bits(convert(text)), bits(expected)) << text;
      double value = 0;
      const list_item item[] = {value};
      record_input in(text);
      ASSERT_TRUE(read_list(in, item)) << text;
      ASSERT_EQ(bits(value), bits(expected)) << text;
    }
  }
}

/// The decimal digits and exponent of `mid` exactly, "d.ddd" and "e-324" (a midpoint between two
/// neighbouring doubles needs 54 bits, which a long double holds).
std::pair<std::string, std::string> exact_text(long double mid) {
  std::array<char, 1200> buffer;
  const std::to_chars_result result = std::to_chars(buffer.data(), buffer.data() + buffer.size(),
                                                    mid, std::chars_format::scientific, 1100);
  EXPECT_EQ(result.ec, std::errc{});
  const std::string text(buffer.data(), result.ptr);
  const std::size_t e = text.find('e');
  std::string digits = text.substr(0, e);
  digits.erase(digits.find_last_not_of('0') + 1);
  return {digits, text.substr(e)};
}

/// Checks the texts on and around the midpoint of `lower` and `upper` (given as long doubles, so
/// that 2^1024 can stand above the largest double): the midpoint itself reads as `tie`, a digit
/// one far beyond it (past the kept digits) or right after it as `upper`, and the midpoint less
/// a unit of its last digit followed by nines as `lower`.
void check_midpoint(long double lower, long double upper, double tie) {
  const auto [digits, exponent] = exact_text((lower + upper) / 2);
  const std::string point = digits.find('.') == std::string::npos ? "." : "";
  std::string below = digits;
  below.back() = static_cast<char>(below.back() - 1);  // the last digit is not 0
  const double lower_double = static_cast<double>(lower);
  const double upper_double = upper > 0x1.fffffffffffffp+1023L ? inf : static_cast<double>(upper);
  const struct {
    std::string text;
    double expected;
  } cases[] = {
      {digits + exponent, tie},
      {digits + point + std::string(900, '0') + "1" + exponent, upper_double},
      {digits + point + "1" + exponent, upper_double},
      {below + point + std::string(900, '9') + exponent, lower_double},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40) + "..." + c.text.substr(c.text.size() - 10));
    EXPECT_EQ(bits(convert(c.text)), bits(c.expected));
    double expected = 0;
    if (reference(c.text, expected)) {
      EXPECT_EQ(bits(expected), bits(c.expected));
    }
  }
}

// Halfway between two doubles the digits decide alone: ties go to the even neighbour, and any
// non-zero digit however far behind tips the value up. The midpoints take up to 767 digits.
TEST(decimal, halfway_cases) {
  const struct {
    long double lower;
    long double upper;
    double tie;
  } rows[] = {
      {0x1p+53L, 0x1.0000000000001p+53L, 0x1p+53},  // 9007199254740993
      {0x1.0000000000001p+53L, 0x1.0000000000002p+53L, 0x1.0000000000002p+53},
      {0x1p+60L, 0x1.0000000000001p+60L, 0x1p+60},  // 19 digits, but above 2^53
      {0x1p+0L, 0x1.0000000000001p+0L, 0x1p+0},
      {0x1.921fb54442d18p+1L, 0x1.921fb54442d19p+1L, 0x1.921fb54442d18p+1},
      {0x1.fffffffffffffp-1L, 0x1p+0L, 0x1p+0},
      {0x0p+0L, 0x0.0000000000001p-1022L, 0x0p+0},
      {0x0.0000000000001p-1022L, 0x0.0000000000002p-1022L, 0x0.0000000000002p-1022},
      {0x0.fffffffffffffp-1022L, 0x1p-1022L, 0x1p-1022},  // the longest midpoint
      {0x1.fffffffffffffp+1023L, 0x1p+1024L, inf},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(static_cast<double>(r.lower));
    check_midpoint(r.lower, r.upper, r.tie);
  }
  std::mt19937_64 random(1075);
  for (int round = 0; round < 500; ++round) {
    const double lower = std::bit_cast<double>(random() % 0x7fefffffffffffff);
    const double upper = std::nextafter(lower, inf);
    SCOPED_TRACE(lower);
    check_midpoint(lower, upper, (bits(lower) & 1) == 0 ? lower : upper);
  }
}

}  // namespace
}  // namespace textio::detail
