// SPDX-License-Identifier: Apache-2.0
#pragma once

// The plain-value scanner: the fast path of the data lines' numbers, an optional minus, digits
// and at most one point, scanned in one pass and turned into an integer or a double when the
// exact quotient gives it. It needs only exact_numbers.h, not the full reader.

#include <cstddef>
#include <cstdint>

#include "textio/exact_numbers.h"

namespace textio {

/// A plain value as `scan_plain_value` found it: an optional leading minus, digits, and at most
/// one point with digits after it. The value is (-1)^negative * digits / 10^decimals.
struct plain_value {
  /// The digits before and after the point as one integer, leading zeros included; it wraps
  /// past 19 digits, which every conversion below refuses.
  std::uint64_t digits = 0;
  std::size_t integer_digits = 0;  ///< digits before the point
  std::size_t decimals = 0;        ///< digits after the point
  bool negative = false;           ///< the text began with a minus, also for a zero
  bool has_point = false;
  const char* first_digit = nullptr;  ///< where the digits start, after the minus
  const char* end = nullptr;          ///< the first character after the value

  /// The count of digits on both sides of the point.
  std::size_t digit_count() const { return integer_digits + decimals; }

  /// True when the value has a digit and its digits fit `digits` without wrapping.
  bool in_range() const { return digit_count() != 0 && digit_count() <= detail::uint64_digits; }

  /// Sets `value` to the value as a 4-byte integer item reads it; false, `value` unchanged, when
  /// it has a point, no digit, or a magnitude above 2147483647 (for both signs).
  [[gnu::always_inline]] bool to_int32(std::int32_t& value) const {
    if (has_point || !in_range() || digits > detail::integer_limit) return false;
    // The limit holds for both signs, so the negation cannot overflow.
    const auto magnitude = static_cast<std::int32_t>(digits);
    value = negative ? -magnitude : magnitude;
    return true;
  }

  /// Sets `value` to the double nearest the value, as a real item reads it, when the one
  /// division of `detail::exact_quotient` gives it; false, `value` unchanged, otherwise (the full
  /// reader then takes the long path, or finds no value).
  [[gnu::always_inline]] bool to_real(double& value) const {
    double magnitude = 0;
    if (!in_range() || !detail::exact_quotient(digits, decimals, magnitude)) return false;
    value = negative ? -magnitude : magnitude;
    return true;
  }
};

namespace detail {
/// Appends the digits from `p` on to `digits` (wrapping past 19 digits, which the conversions
/// refuse) and returns where they end. Locals only in the loop: a store through `digits` per
/// character would be a store to memory.
[[gnu::always_inline]] inline const char* take_digits(const char* p, std::uint64_t& digits) {
  std::uint64_t value = digits;
  for (;; ++p) {
    const std::uint64_t digit = std::uint64_t{static_cast<unsigned char>(*p)} - '0';
    if (digit > 9) break;
    value = value * 10 + digit;
  }
  digits = value;
  return p;
}
}  // namespace detail

/// Scans a plain value from `p`: the characters after it up to the first that is neither a
/// digit nor the first point; the text must hold such a character (a NUL will do), as no bound
/// is checked. The result's `end` is that character, `p` itself when no minus, digit or point
/// begins there. Whether the value ends where its text should, and whether it has any digit, is
/// for the caller to decide. Always inlined: the fast paths run it for every value of a line,
/// and out of line its result would go through memory.
[[gnu::always_inline]] inline plain_value scan_plain_value(const char* p) {
  plain_value v;
  v.negative = *p == '-';
  if (v.negative) ++p;
  v.first_digit = p;
  std::uint64_t digits = 0;
  p = detail::take_digits(p, digits);
  v.integer_digits = static_cast<std::size_t>(p - v.first_digit);
  v.has_point = *p == '.';
  if (v.has_point) {
    const char* const fraction = ++p;
    p = detail::take_digits(p, digits);
    v.decimals = static_cast<std::size_t>(p - fraction);
  }
  v.digits = digits;
  v.end = p;
  return v;
}

}  // namespace textio
