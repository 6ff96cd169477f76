// SPDX-License-Identifier: Apache-2.0
#include "textio/significant_digits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "testing/expected_output.h"

namespace textio {
namespace {

using testing_support::hex;

/// The digits and exponent as std::to_chars gives them: "d.<22 digits>e±dd".
std::string library_text(double m) {
  std::array<char, 40> text;
  const auto result = std::to_chars(text.data(), text.data() + text.size(), m,
                                    std::chars_format::scientific, working_digits - 1);
  return {text.data(), result.ptr};
}

std::string text_of(const decimal_digits& d) {
  std::string text(1, d.digits[0]);
  text += '.';
  text.append(d.digits.data() + 1, working_digits - 1);
  std::array<char, 8> exponent;
  const int e = d.exponent < 0 ? -d.exponent : d.exponent;
  const auto end = std::to_chars(exponent.data(), exponent.data() + exponent.size(), e).ptr;
  text += d.exponent < 0 ? "e-" : "e+";
  if (e < 10) text += '0';
  text.append(exponent.data(), end);
  return text;
}

// The exact path covers 0.1 <= m < 1e17 and must give the library's digits there, the ties of
// the 24th digit included; the rest goes to the library itself.
TEST(significant_digits, are_those_of_the_library_rounded_to_23_digits) {
  std::vector<double> values;
  std::mt19937_64 random(20270104);
  const auto low = std::bit_cast<std::uint64_t>(0.1);
  const auto high = std::bit_cast<std::uint64_t>(1e17);
  for (int i = 0; i < 200000; ++i) {
    values.push_back(std::bit_cast<double>(low + random() % (high - low + 1)));
  }
  // Coordinates and levels of a few decimals, as station lists hold them.
  for (int i = 0; i < 20000; ++i) values.push_back(static_cast<double>(random() % 3600000) / 1e4);
  // Exact ties: an odd multiple a * 2^-t with 10^x <= m < 10^(x + 1) and t = 22 - x has 24
  // significant digits, the last a 5.
  for (int x = -1; x <= 16; ++x) {
    const int t = 22 - x;
    const double first = std::ldexp(std::pow(10.0, x), t);
    const double last = std::min(std::ldexp(std::pow(10.0, x + 1), t), 0x1p53);
    if (first >= last) continue;
    const auto span = static_cast<std::uint64_t>(last - first);
    for (int i = 0; i < 2000; ++i) {
      const auto a = static_cast<std::uint64_t>(first) + random() % span;
      values.push_back(std::ldexp(static_cast<double>(a | 1), -t));
    }
  }
  values.push_back(1.0 + 0x1p-23);  // 1.00000011920928955078125: the 23rd digit 2 stays
  values.push_back(1.0 + 0x1p-23 * 3);
  double power = 1e-3;
  for (int i = 0; i < 22; ++i, power *= 10) {
    values.push_back(power);
    values.push_back(std::nextafter(power, 0.0));
    values.push_back(std::nextafter(power, std::numeric_limits<double>::infinity()));
  }
  values.push_back(std::numeric_limits<double>::denorm_min());
  values.push_back(std::numeric_limits<double>::max());
  values.push_back(9.99999999999999999e22);
  for (const double m : values) {
    SCOPED_TRACE(hex(m));
    ASSERT_EQ(text_of(working_digits_of(m)), library_text(m));
    ASSERT_EQ(working_digits_of(m).digits[working_digits], '0');
  }
}

}  // namespace
}  // namespace textio
