// SPDX-License-Identifier: Apache-2.0
#include "textio/decimal.h"

#include <charconv>
#include <limits>
#include <string_view>
#include <system_error>

namespace textio::detail {
int scan_word(record_input& in, int c, parsed_decimal& number) {
  std::array<char, 9> word;  // one more than "infinity", to see a longer word
  std::size_t length = 0;
  // ASCII letters only, folded to lower case by their 0x20 bit: no locale takes part.
  while (length < word.size() && c < 256 && (c | 0x20) >= 'a' && (c | 0x20) <= 'z') {
    word[length++] = static_cast<char>(c | 0x20);
    c = advance(in);
  }
  const std::string_view text(word.data(), length);
  if (text == "inf" || text == "infinity") {
    number.kind = decimal_kind::infinity;
  } else if (text == "nan") {
    number.kind = decimal_kind::nan;
  } else {
    number.kind = decimal_kind::bad;
  }
  return c;
}

bool parsed_decimal::add_long_digit(int c) {
  if (count < kept_digits) {
    // The integer holds exactly `count` digits, the first of them non-zero.
    if (count == uint64_digits) std::to_chars(text.data(), text.data() + count, head);
    text[count++] = static_cast<char>(c);
    return true;
  }
  sticky |= c != '0';
  return false;
}

namespace {

/// The magnitude of `number`, which has at least one digit, through std::from_chars.
bool long_magnitude(parsed_decimal& number, double& value) {
  // The value lies in [10^(order-1), 10^order).
  const std::int64_t order = number.scale + static_cast<std::int64_t>(number.count);
  if (order > 310) {
    value = std::numeric_limits<double>::infinity();
    return true;
  }
  if (order < -330) {
    value = 0;
    return true;
  }
  const char* end = number.write_text();
  double result = 0;
  const std::from_chars_result converted = std::from_chars(number.text.data(), end, result);
  // libstdc++ leaves the value untouched when the result is out of range: choose it here.
  if (converted.ec == std::errc::result_out_of_range) {
    result = order > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (converted.ec != std::errc{} || converted.ptr != end) {
    return false;
  }
  value = result;
  return true;
}

}  // namespace

const char* parsed_decimal::write_text() {
  if (count <= uint64_digits) std::to_chars(text.data(), text.data() + count, head);
  char* end = text.data() + count;
  std::int64_t exponent = scale;
  if (sticky) {
    *end++ = '1';
    --exponent;
  }
  *end++ = 'e';
  return std::to_chars(end, text.data() + text.size(), exponent).ptr;
}

bool long_decimal(parsed_decimal& number, double& value) {
  double magnitude = 0;
  switch (number.kind) {
    case decimal_kind::number:
      if (number.count != 0 && !long_magnitude(number, magnitude)) return false;
      break;
    case decimal_kind::infinity:
      magnitude = std::numeric_limits<double>::infinity();
      break;
    case decimal_kind::nan:
      magnitude = std::numeric_limits<double>::quiet_NaN();
      break;
    case decimal_kind::bad:
      return false;
  }
  value = number.negative ? -magnitude : magnitude;
  return true;
}

}  // namespace textio::detail
