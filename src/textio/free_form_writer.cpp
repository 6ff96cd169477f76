// SPDX-License-Identifier: Apache-2.0
#include "textio/free_form_writer.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "textio/exact_powers.h"
#include "textio/fixed_fields.h"
#include "textio/significant_digits.h"

namespace textio {
namespace {

// Significant digits shown by each form.
constexpr int fixed_digits = 17;
constexpr int exponent_digits = 18;

// Comparisons with the exact doubles 10^0 .. 10^16 give the digits before the point of the exact
// value; log10 rounds and misplaces values just below a power of ten.
constexpr std::size_t fixed_form_powers = 17;

/// Keeps the first `count` digits, adding one to them when the first digit cut is 5 or more;
/// true when the carry runs out of the first digit, which leaves 1 followed by zeros.
bool round_half_up(decimal_digits& d, int count) {
  const auto n = static_cast<std::size_t>(count);
  if (d.digits[n] < '5') return false;
  for (std::size_t i = n; i-- > 0;) {
    if (d.digits[i] != '9') {
      ++d.digits[i];
      return false;
    }
    d.digits[i] = '0';
  }
  d.digits[0] = '1';
  return true;
}

/// Copies `text` so that it ends at column `end` of `field`.
template <std::size_t width>
void place(std::array<char, width>& field, std::size_t end, const char* text, std::size_t length) {
  std::memcpy(field.data() + end - length, text, length);
}

/// "d.<17 digits>E±ddd" after the sign or one blank: all 25 columns, no blank inside.
void write_exponent_form(std::array<char, 25>& field, bool negative, decimal_digits d) {
  if (round_half_up(d, exponent_digits)) ++d.exponent;
  char* p = field.data();
  *p++ = negative ? '-' : ' ';
  *p++ = d.digits[0];
  *p++ = '.';
  std::memcpy(p, d.digits.data() + 1, exponent_digits - 1);
  p += exponent_digits - 1;
  *p++ = 'E';
  *p++ = d.exponent < 0 ? '-' : '+';
  // Binary64 exponents run from -324 to 308: always three digits.
  const int e = d.exponent < 0 ? -d.exponent : d.exponent;
  *p++ = static_cast<char>('0' + e / 100);
  *p++ = static_cast<char>('0' + e / 10 % 10);
  *p = static_cast<char>('0' + e % 10);
}

/// 17 significant digits with 17 - k decimals, right-aligned in 20 columns; 5 blanks follow.
void write_fixed_form(std::array<char, 25>& field, bool negative, int k, decimal_digits d) {
  // The last digit shown has the place value 10^(k - 17); d.digits[0] has 10^exponent.
  int count = d.exponent + 1 + fixed_digits - k;
  if (round_half_up(d, count)) {
    // 1 followed by zeros, one place higher: one more digit keeps the decimals shown.
    ++d.exponent;
    d.digits[static_cast<std::size_t>(count)] = '0';
    ++count;
  }
  // At most "-0." and 17 digits, or "-", 18 digits and "."; 20 columns hold both.
  std::array<char, 24> text;
  std::size_t length = 0;
  if (negative) text[length++] = '-';
  const char* digits = d.digits.data();
  const auto n = static_cast<std::size_t>(count);
  if (d.exponent < 0) {
    text[length++] = '0';
    text[length++] = '.';
    for (int i = d.exponent + 1; i < 0; ++i) text[length++] = '0';
    std::memcpy(text.data() + length, digits, n);
    length += n;
  } else {
    const auto integer_digits = static_cast<std::size_t>(d.exponent) + 1;
    std::memcpy(text.data() + length, digits, integer_digits);
    length += integer_digits;
    text[length++] = '.';
    std::memcpy(text.data() + length, digits + integer_digits, n - integer_digits);
    length += n - integer_digits;
  }
  place(field, 20, text.data(), length);
}

template <std::size_t width>
void append_field(std::string& record, const std::array<char, width>& field) {
  record.append(field.data(), width);
}

}  // namespace

std::array<char, 11> free_form_int(std::int32_t value) {
  std::array<char, 11> field;
  fixed_int(value, field);  // 11 columns hold every 4-byte value
  return field;
}

std::array<char, 25> free_form_real(double value) {
  std::array<char, 25> field;
  field.fill(' ');
  if (std::isnan(value)) {
    place(field, 25, "NaN", 3);  // the sign bit of a NaN is not shown
    return field;
  }
  const bool negative = std::signbit(value);
  if (std::isinf(value)) {
    place(field, 25, negative ? "-Infinity" : "+Infinity", 9);
    return field;
  }
  const double m = std::fabs(value);
  if (m == 0) {
    // Zero shows 16 decimals, and negative zero its sign.
    if (negative) {
      place(field, 20, "-0.0000000000000000", 19);
    } else {
      place(field, 20, "0.0000000000000000", 18);
    }
    return field;
  }
  // The double 0.1 lies above one tenth and takes the fixed form; 1e17 is exact.
  if (m < 0.1 || m >= 1e17) {
    write_exponent_form(field, negative, working_digits_of(m));
    return field;
  }
  int k = 0;
  for (std::size_t i = 0; i < fixed_form_powers; ++i) {
    k += m >= detail::exact_powers_of_ten[i] ? 1 : 0;
  }
  write_fixed_form(field, negative, k, working_digits_of(m));
  return field;
}

void append_free_form(std::string& record, std::span<const out_item> items) {
  record.push_back(' ');
  bool first = true;
  bool previous_was_text = false;
  for (const out_item& item : items) {
    const bool is_text = item.kind == item_kind::text;
    // Texts that follow texts are joined; every other item gets one separator blank.
    if (!first && !(is_text && previous_was_text)) record.push_back(' ');
    switch (item.kind) {
      case item_kind::text:
        record.append(item.text);
        break;
      case item_kind::integer:
        append_field(record, free_form_int(item.integer));
        break;
      case item_kind::real:
        append_field(record, free_form_real(item.real));
        break;
    }
    first = false;
    previous_was_text = is_text;
  }
}

}  // namespace textio
