// SPDX-License-Identifier: Apache-2.0
#pragma once

// The full reader of numbers: an integer's or a real's text taken apart character by character
// from a record_input, and turned into a value exactly (the fast quotient of exact doubles, or
// the long path over the kept digits). The free-form and fixed-field readers share it.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "textio/char_class.h"
#include "textio/exact_numbers.h"
#include "textio/exact_powers.h"
#include "textio/record_input.h"

namespace textio::detail {

/// Significant digits of a mantissa that the long path keeps. A double halfway between two
/// neighbours has at most 767 significant digits, so 800 digits plus one sticky digit standing
/// for every non-zero digit dropped beyond them decide the rounding as the whole mantissa would.
inline constexpr std::size_t kept_digits = 800;

/// Where explicit exponents saturate: far beyond any value that is neither 0 nor infinite, yet
/// small enough that adding the position of the point (bounded by the input length) cannot
/// overflow.
inline constexpr std::int64_t exponent_cap = 1'000'000'000'000'000;

/// An integer's text taken apart: the value is (-1)^negative * magnitude.
struct parsed_integer {
  bool any_digit = false;  ///< false when no digit came, after the sign if any
  bool has_sign = false;   ///< the text began with + or -
  bool negative = false;   ///< the text began with -
  /// Saturates at one above `integer_limit`, which is above any repeat count too.
  std::uint64_t magnitude = 0;
};

/// Scans from `c`, the current character of `in`, an integer's optional sign and its digits into
/// a fresh `number`; returns the character after them.
inline int scan_integer(record_input& in, int c, parsed_integer& number);

/// Sets `value` to `number`; false, `value` unchanged, when its magnitude exceeds the limit.
inline bool to_int32(const parsed_integer& number, std::int32_t& value) {
  if (number.magnitude > integer_limit) return false;
  // The limit holds for both signs, so the negation cannot overflow.
  const auto fitted = static_cast<std::int32_t>(number.magnitude);
  value = number.negative ? -fitted : fitted;
  return true;
}

/// What the text of a real stands for.
enum class decimal_kind : std::uint8_t { number, infinity, nan, bad };

/// A real's text taken apart: the value is (-1)^negative * digits * 10^scale, the digits being
/// the significant ones, without leading zeros. The first `uint64_digits` are kept as an integer,
/// enough for the exact path, so that a common short value stores no characters; once there are
/// more, all of them as text up to `kept_digits`; beyond that, whether any of them is non-zero.
struct parsed_decimal {
  /// Adds a significant digit (a character '0' to '9'); false when it was dropped (only noted in
  /// `sticky`), so that the caller knows not to move the scale for it.
  bool add_digit(int c) {
    if (count < uint64_digits) {
      head = head * 10 + static_cast<unsigned>(c - '0');
      ++count;
      return true;
    }
    return add_long_digit(c);
  }

  /// Writes "<digits>e<scale>", the value's magnitude, for std::from_chars; returns its end.
  const char* write_text();

  decimal_kind kind = decimal_kind::number;
  bool has_sign = false;   ///< the text began with + or -
  bool negative = false;   ///< the text began with -
  bool has_point = false;  ///< the mantissa has a decimal point
  bool sticky = false;     ///< a non-zero digit lies beyond the kept ones
  std::uint64_t head = 0;  ///< the first min(count, 19) digits as an integer
  std::size_t count = 0;   ///< significant digits kept, up to `kept_digits`
  std::int64_t scale = 0;  ///< the power of ten that the kept digits are multiplied by
  /// The kept digits once there are more than 19, then room for the sticky digit, 'e', scale.
  std::array<char, kept_digits + 1 + 1 + 24> text;

 private:
  bool add_long_digit(int c);
};

/// Scans from `c`, the current character of `in`, into a fresh `number` a real's optional sign
/// and either its mantissa (digits with at most one point) or a word (inf, infinity, nan in any
/// letter case); returns the character after them. `number.kind` is `bad` for a mantissa of neither
/// digit nor point and for any other word; the scan then ends where it found that out.
inline int scan_mantissa(record_input& in, int c, parsed_decimal& number);

/// Scans from `c` the exponent of a mantissa that `scan_mantissa` read: a letter E, e, D or d with
/// an optional sign, or a sign alone ("1.5+2"), then digits; returns the character after it, `c`
/// itself when no exponent begins there or `number` is no number (a word, or bad already). A
/// letter or sign without digits makes `number.kind` bad.
inline int scan_exponent(record_input& in, int c, parsed_decimal& number);

/// Scans from `c` a word of letters, up to one more than "infinity" has, for `scan_mantissa`:
/// sets `number.kind` to infinity, nan or bad; returns the character after the letters.
int scan_word(record_input& in, int c, parsed_decimal& number);

/// Sets `value` to `digits` * 10^`scale` when both factors are exact doubles, so that the one
/// multiplication or division rounds once, correctly; false, `value` unchanged, otherwise.
inline bool exact_decimal(std::uint64_t digits, std::int64_t scale, double& value) {
  if (scale < 0) return exact_quotient(digits, static_cast<std::size_t>(-scale), value);
  if (digits > exact_integer_limit ||
      static_cast<std::size_t>(scale) >= exact_powers_of_ten.size()) {
    return false;
  }
  value = static_cast<double>(digits) * exact_powers_of_ten[static_cast<std::size_t>(scale)];
  return true;
}

/// Sets `value` to the double nearest to `number` (ties to even), infinity and NaN included, with
/// its sign, by the long path: std::from_chars on its digits, with +-infinity or +-0 where that is
/// out of range. False (`value` unchanged) when `number` is bad or, which the digits of a scan
/// never are, its text is refused.
bool long_decimal(parsed_decimal& number, double& value);

/// Sets `value` to the double nearest to `number` (ties to even), infinity and NaN included, with
/// its sign; false (`value` unchanged) when `number` is bad.
inline bool to_double(parsed_decimal& number, double& value) {
  double magnitude = 0;
  // A zero mantissa gives +0 here, or on the long path when its scale is large.
  if (number.kind != decimal_kind::number || number.count > uint64_digits ||
      !exact_decimal(number.head, number.scale, magnitude)) {
    return long_decimal(number, value);
  }
  value = number.negative ? -magnitude : magnitude;
  return true;
}

// The scans run once per character. Inlined into the reader they keep the number in registers;
// out of line, any store into it could change the input's position for all the compiler knows,
// which would then be loaded again for every character.

/// Takes the current character of `in` and returns the next one.
inline int advance(record_input& in) {
  in.take();
  return in.peek();
}

inline int scan_integer(record_input& in, int c, parsed_integer& number) {
  if (in_class(c, cls_sign)) {
    number.has_sign = true;
    number.negative = c == '-';
    c = advance(in);
  }
  if (!in_class(c, cls_digit)) return c;
  number.any_digit = true;
  std::uint64_t magnitude = 0;
  do {
    magnitude = std::min<std::uint64_t>(magnitude * 10 + static_cast<unsigned>(c - '0'),
                                        std::uint64_t{integer_limit} + 1);
    c = advance(in);
  } while (in_class(c, cls_digit));
  number.magnitude = magnitude;
  return c;
}

inline int scan_mantissa(record_input& in, int c, parsed_decimal& number) {
  if (in_class(c, cls_sign)) {
    number.has_sign = true;
    number.negative = c == '-';
    c = advance(in);
  }
  if (c == 'i' || c == 'I' || c == 'n' || c == 'N') return scan_word(in, c, number);

  bool any_digit = in_class(c, cls_digit);
  std::int64_t scale = 0;
  while (c == '0') c = advance(in);
  while (in_class(c, cls_digit)) {
    if (!number.add_digit(c)) ++scale;
    c = advance(in);
  }
  const bool has_point = in_class(c, cls_point);
  if (has_point) {
    c = advance(in);
    any_digit |= in_class(c, cls_digit);
    if (number.count == 0) {
      while (c == '0') {
        --scale;
        c = advance(in);
      }
    }
    while (in_class(c, cls_digit)) {
      if (number.add_digit(c)) --scale;
      c = advance(in);
    }
  }
  number.scale = scale;
  number.has_point = has_point;
  if (!any_digit && !has_point) number.kind = decimal_kind::bad;
  return c;
}

inline int scan_exponent(record_input& in, int c, parsed_decimal& number) {
  if (!in_class(c, cls_exponent | cls_sign) || number.kind != decimal_kind::number) return c;
  if (in_class(c, cls_exponent)) c = advance(in);
  bool negative = false;
  if (in_class(c, cls_sign)) {
    negative = c == '-';
    c = advance(in);
  }
  if (!in_class(c, cls_digit)) {
    number.kind = decimal_kind::bad;
    return c;
  }
  std::int64_t exponent = 0;
  do {
    if (exponent < exponent_cap) exponent = exponent * 10 + (c - '0');
    c = advance(in);
  } while (in_class(c, cls_digit));
  number.scale += negative ? -exponent : exponent;
  return c;
}

}  // namespace textio::detail
