// SPDX-License-Identifier: Apache-2.0
#include "textio/free_form_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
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

#include "testing/expected_output.h"

namespace textio {
namespace {

struct row {
  double value;
  std::string_view expected;
};

template <std::size_t width>
std::string_view view(const std::array<char, width>& field) {
  return {field.data(), width};
}

std::string record_of(std::initializer_list<out_item> items) {
  std::string record;
  append_free_form(record, std::span<const out_item>(items.begin(), items.size()));
  return record;
}

using testing_support::hex;

constexpr double infinity = std::numeric_limits<double>::infinity();
const double nan_with_sign_bit = std::bit_cast<double>(std::uint64_t{0xfff8000000000000});

// A free-form integer is an integer field of 11 columns, which hold every 4-byte value.
TEST(free_form_writer, int_fields) {
  const struct {
    std::int32_t value;
    std::string_view expected;
  } rows[] = {
      {0, "          0"},
      {1, "          1"},
      {-1, "         -1"},
      {13, "         13"},
      {-999, "       -999"},
      {2147483647, " 2147483647"},
      {-2147483647 - 1, "-2147483648"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.value);
    EXPECT_EQ(view(free_form_int(r.value)), r.expected);
  }
}

TEST(free_form_writer, real_fields) {
  const row rows[] = {
      // Fixed form: 17 significant digits right-aligned in 20 columns, then 5 blanks.
      {29.5, "  29.500000000000000     "},
      {-89.75, " -89.750000000000000     "},
      {44.9, "  44.899999999999999     "},
      {-66.98, " -66.980000000000004     "},
      {1.0, "  1.0000000000000000     "},
      {0.5, " 0.50000000000000000     "},
      {-0.5, "-0.50000000000000000     "},
      {0x1.fffffffffffffp-1, " 0.99999999999999989     "},
      {123456789.123456789, "  123456789.12345679     "},
      {1000000000000000.5, "  1000000000000000.5     "},
      {0x1.1c37937e07fffp+53, "  9999999999999998.0     "},
      {1e16, "  10000000000000000.     "},
      // Zero shows 16 decimals and keeps its sign.
      {0.0, "  0.0000000000000000     "},
      {-0.0, " -0.0000000000000000     "},
      // Exponent form: 18 significant digits, one blank before a positive value.
      {0.05, " 5.00000000000000028E-002"},
      {-0.001, "-1.00000000000000002E-003"},
      {1e20, " 1.00000000000000000E+020"},
      {-1e-300, "-1.00000000000000003E-300"},
      {0x1p-33, " 1.16415321826934814E-010"},
      // Neither NaN nor infinity goes through the digits; NaN never shows a sign.
      {std::numeric_limits<double>::quiet_NaN(), "                      NaN"},
      {nan_with_sign_bit, "                      NaN"},
      {infinity, "                +Infinity"},
      {-infinity, "                -Infinity"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(hex(r.value));
    EXPECT_EQ(view(free_form_real(r.value)), r.expected);
  }
}

TEST(free_form_writer, real_form_bounds) {
  const row rows[] = {
      // The double 0.1 lies above one tenth: fixed form; the next one down is below it.
      {0.1, " 0.10000000000000001     "},
      {0x1.9999999999999p-4, " 9.99999999999999917E-002"},
      // The largest double below 1e17 still has 17 digits before the point and no decimals.
      {0x1.6345785d89fffp+56, "  99999999999999984.     "},
      {1e17, " 1.00000000000000000E+017"},
      {0x0.0000000000001p-1022, " 4.94065645841246544E-324"},
      {0x0.fffffffffffffp-1022, " 2.22507385850720089E-308"},
      {0x1p-1022, " 2.22507385850720138E-308"},
      {std::numeric_limits<double>::max(), " 1.79769313486231571E+308"},
      {-std::numeric_limits<double>::max(), "-1.79769313486231571E+308"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(hex(r.value));
    EXPECT_EQ(view(free_form_real(r.value)), r.expected);
  }
}

TEST(free_form_writer, real_rounds_halfway_away_from_zero) {
  const row rows[] = {
      // Exactly 1.00000762939453125.
      {0x1.00008p+0, "  1.0000076293945313     "},
      {-0x1.00008p+0, " -1.0000076293945313     "},
      // Exactly 1.000004791840154449999999997089...: the 23 working digits end in 45000000,
      // and the second rounding goes up.
      {0x1.00005064cbf7ep+0, "  1.0000047918401545     "},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(hex(r.value));
    EXPECT_EQ(view(free_form_real(r.value)), r.expected);
  }
}

// Checks std::to_chars: free_form_real rounds its 23 digits again, right only if ties went to even.
TEST(free_form_writer, platform_to_chars_rounds_working_digits_half_to_even) {
  const row rows[] = {
      {0x1p-33, "1.1641532182693481445312e-10"},    // ...453125: 2 stays
      {0x1.8p-32, "3.4924596548080444335938e-10"},  // ...359375: 7 goes up
  };
  for (const row& r : rows) {
    SCOPED_TRACE(hex(r.value));
    std::array<char, 40> text;
    const auto result = std::to_chars(text.data(), text.data() + text.size(), r.value,
                                      std::chars_format::scientific, 22);
    EXPECT_EQ(std::string_view(text.data(), result.ptr), r.expected);
  }
}

// A decimal number 0.digits * 10^exponent.
struct decimal {
  std::string digits;
  int exponent = 0;
};

// The significant digits of a field's number, leading zeros removed.
decimal read_field(std::string_view field) {
  decimal shown;
  std::size_t i = 0;
  for (; i < field.size() && field[i] != 'E'; ++i) {
    if (field[i] == '.') shown.exponent = static_cast<int>(shown.digits.size());
    if (field[i] >= '0' && field[i] <= '9') shown.digits.push_back(field[i]);
  }
  if (i < field.size()) {
    int e = 0;
    std::from_chars(field.data() + i + 2, field.data() + field.size(), e);
    shown.exponent += field[i + 1] == '-' ? -e : e;
  }
  while (shown.digits.starts_with('0')) {
    shown.digits.erase(0, 1);
    --shown.exponent;
  }
  return shown;
}

// The exact decimal expansion of `m`, with trailing zeros.
decimal exact(double m) {
  std::array<char, 800> text;  // a double has at most 767 significant digits
  const auto result =
      std::to_chars(text.data(), text.data() + text.size(), m, std::chars_format::scientific, 780);
  const char* const t = text.data();
  const char* const end = result.ptr;
  const char* const e = std::find(t, end, 'e');
  decimal x;
  x.digits.assign(1, t[0]).append(t + 2, e);
  std::from_chars(e + (e[1] == '+' ? 2 : 1), end, x.exponent);
  ++x.exponent;
  return x;
}

// `x` cut after `count` digits, one added to the last when the first digit cut is 5 or more.
decimal cut_half_up(const decimal& x, std::size_t count) {
  decimal r{x.digits.substr(0, count), x.exponent};
  if (x.digits[count] < '5') return r;
  std::size_t i = count;
  while (i > 0 && r.digits[i - 1] == '9') r.digits[--i] = '0';
  if (i == 0) {
    r.digits.insert(0, 1, '1');
    r.digits.pop_back();
    ++r.exponent;
  } else {
    ++r.digits[i - 1];
  }
  return r;
}

// Every finite value shows 17 (fixed form) or 18 (exponent form) significant digits: its exact
// value rounded half up, except where the exact digits run 4, 9, ..., 9 from the cut through
// the 23rd digit, so that the 23 working digits end in 5, 0, ..., 0 and round up instead. Read
// back, the field gives the value again.
TEST(free_form_writer, real_digits_match_exact_value) {
  std::mt19937_64 random(20240611);
  std::vector<double> values;
  for (int i = 0; i < 40000; ++i) values.push_back(std::bit_cast<double>(random()));
  for (int i = 0; i < 40000; ++i) {  // the magnitudes of the fixed form and around them
    const auto mantissa = static_cast<double>(random() >> 11);
    values.push_back(std::ldexp(mantissa, static_cast<int>(random() % 70) - 63));
  }
  double power = 1e-5;
  for (int i = 0; i < 45; ++i, power *= 10) {
    values.push_back(std::nextafter(power, 0.0));
    values.push_back(std::nextafter(power, infinity));
  }
  for (const double value : values) {
    if (!std::isfinite(value) || value == 0) continue;
    SCOPED_TRACE(hex(value));
    const auto field = free_form_real(value);
    const double m = std::fabs(value);
    const bool exponent_form = m < 0.1 || m >= 1e17;
    ASSERT_EQ(field[20] == 'E', exponent_form);
    ASSERT_EQ(field[0] == '-' || field[1] == '-', std::signbit(value));
    const decimal shown = read_field(view(field));
    const std::size_t count = exponent_form ? 18 : 17;
    ASSERT_EQ(shown.digits.size(), count);
    decimal expected = cut_half_up(exact(m), count);
    if (expected.digits != shown.digits) {
      const decimal working = cut_half_up(exact(m), 23);
      std::string five_then_zeros(23 - count, '0');
      five_then_zeros[0] = '5';
      ASSERT_EQ(working.digits.substr(count), five_then_zeros);
      expected = cut_half_up(working, count);
    }
    ASSERT_EQ(shown.digits, expected.digits);
    ASSERT_EQ(shown.exponent, expected.exponent);
    const std::string_view text = view(field);
    const auto first = text.find_first_not_of(' ');
    const auto last = text.find_last_not_of(' ') + 1;
    double back = 0;
    std::from_chars(text.data() + first, text.data() + last, back);
    ASSERT_EQ(back, value);
  }
}

TEST(free_form_writer, record_layout) {
  const struct {
    std::string record;
    std::string_view expected;
  } rows[] = {
      {record_of({"Enter the name of the ZAD station list"}),
       " Enter the name of the ZAD station list"},
      {record_of({"Processing station Id: ", 1, "STN7"}),
       " Processing station Id:            1 STN7"},
      // Texts after texts are joined; blanks between them come from the texts.
      {record_of({"% ", "year ", "month ", "day ", "hour ", "min ", "sec ", "hs (m)"}),
       " % year month day hour min sec hs (m)"},
      {record_of({"ZAD ", "UTC", " NAVD"}), " ZAD UTC NAVD"},
      {record_of({"STN7", 44.9, -66.98}),
       " STN7   44.899999999999999       -66.980000000000004     "},
      // An empty text is a text: a blank before it after a number, none between texts.
      {record_of({"", 0.0, -0.0}), "    0.0000000000000000       -0.0000000000000000     "},
      {record_of({"Processing station Id: ", 2, ""}), " Processing station Id:            2 "},
      {record_of({"a", "", "b"}), " ab"},
      {record_of({""}), " "},
      {record_of({}), " "},
      // A number first gets only the leading blank; numbers in a row get one blank each.
      {record_of({7}), "           7"},
      {record_of({1, -2, 0.5}), "           1          -2  0.50000000000000000     "},
      {record_of({-0.5, "x"}), " -0.50000000000000000      x"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.expected);
    EXPECT_EQ(r.record, r.expected);
  }
}

// The record is appended to what the string holds, nothing of it is cleared: a caller that starts
// a new record clears the string first.
TEST(free_form_writer, appends_each_record_to_what_the_string_holds) {
  std::string record = "abc";
  const std::array<out_item, 1> text = {out_item("x")};
  append_free_form(record, text);
  append_free_form(record, text);
  EXPECT_EQ(record, "abc x x");
}

TEST(free_form_writer, longest_station_line) {
  const std::string stnid(120, 'S');
  const std::string record =
      record_of({std::string_view(stnid), -179.99999999999997, -89.999999999999986});
  EXPECT_EQ(record.size(), 173u);
  EXPECT_EQ(record.substr(120), "S  -179.99999999999997       -89.999999999999986     ");
}

}  // namespace
}  // namespace textio
