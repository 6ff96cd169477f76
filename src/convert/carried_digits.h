// SPDX-License-Identifier: Apache-2.0
#pragma once

// Carried digits: a value of a data line keeps the digits its text gave, so that its field is
// written from them without rounding the double again. Why that field is the double's own:
// a value v of at most 8 digits before the point is below 10^8 < 2^27, so the double nearest it
// lies within 2^-27 of it; with at most 4 decimals, V = v * 10^4 is an integer and the double
// times 10^4 lies within 10^4 * 2^-27 < 1/2 of V, so the double rounded to 4 decimals is V. An
// offset `conv` that is the double nearest C / 10^4, |C| < 10^12, lies within 2^-27 of it too;
// their sum, below 2^28, is rounded by the addition to within 2^-26, so the double sum lies within
// 2^-25 of (V + C) / 10^4 and, times 10^4, less than 1/2 from V + C. The field's width test is
// then the same too, as it is made on the rounded digits. A direction keeps its text only when
// that text is what the integer field writes: digits without a leading zero.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "textio/fixed_fields.h"
#include "textio/plain_value.h"

namespace convert {

/// Where each value of a data line's value list stands in it, and in `carried_digits::reals`.
namespace value_index {
inline constexpr std::size_t hour = 0;
inline constexpr std::size_t hs = 1;
inline constexpr std::size_t tm = 2;
inline constexpr std::size_t dir = 3;
inline constexpr std::size_t tp = 4;
inline constexpr std::size_t watlev = 5;
}  // namespace value_index

/// The digits of a real value as its text gave them, as a count of ten-thousandths.
struct carried_decimal {
  std::uint64_t scaled = 0;  ///< the magnitude times 10^4, below 10^12
  bool negative = false;     ///< the text began with a minus, also for a zero
  bool carried = false;      ///< false when the value was not read so, or has changed since
  /// `field` holds the F14.4 field of these digits, written once for a text that many lines
  /// share (value_memo.h); false once the digits change.
  bool has_field = false;
  std::array<char, 14> field{};
};

/// The digits of a direction that the line gave as a non-negative integer without leading zeros
/// ("0" itself included), right-aligned after blanks: the last 10 characters of its I14 field.
struct carried_integer {
  std::array<char, 10> text{};  ///< blanks, then the digits
  bool carried = false;         ///< false when the value was not read so, or has changed since
};

/// The offset `conv` of a station as a count of ten-thousandths, when it is the double nearest
/// such a count below 10^12 in magnitude: a water level carried as digits stays exact with it.
struct offset_digits {
  double conv = 0;             ///< the offset this was decided for
  std::int64_t scaled = 0;     ///< conv * 10^4 when `exact`
  bool negative_zero = false;  ///< conv is -0
  bool exact = false;          ///< conv is that nearest double
  bool decided = false;        ///< false until the first offset is looked at
};

/// How the values of a data line are written: the digits its text gave, where they give the
/// fields exactly, and the offset decision that the water levels of a station share.
struct carried_digits {
  /// The digits of hs, tm, tp and watlev at their `value_index`; then the same as the doubles,
  /// cleaning included. The entries of hour and dir are never carried.
  std::array<carried_decimal, 6> reals{};
  /// The text of the direction, the same as its value, cleaning included.
  carried_integer dir;
  /// The last offset a water level was shifted by, decided once for a station's lines.
  offset_digits offset;
};

/// 10^(4 - decimals): what a value's digits are multiplied by to count ten-thousandths.
inline constexpr std::uint64_t to_ten_thousandths[] = {10000, 1000, 100, 10, 1};

/// The digits of the real value `v`, which a real item took: carried when they have at most 8
/// digits before the point and at most 4 after it.
[[gnu::always_inline]] inline carried_decimal carry_real(const textio::plain_value& v) {
  if (v.decimals > 4 || v.integer_digits > 8) return {0, v.negative, false};
  return {v.digits * to_ten_thousandths[v.decimals], v.negative, true};
}

/// Sets `text` from the direction `v`, which an integer item took: carried when it is digits
/// only without a leading zero, at most 10 of them as its value is at most 2147483647. "-0" and
/// "007" are written from the value.
[[gnu::always_inline]] inline void carry_direction(const textio::plain_value& v,
                                                   carried_integer& text) {
  const std::size_t count = v.integer_digits;
  text.carried = !v.negative && (count == 1 || v.first_digit[0] != '0');
  if (!text.carried) return;
  // Blanks, then the digits copied one by one: a call to copy two or three bytes would cost more
  // than the copy.
  text.text.fill(' ');
  char* const to = text.text.data() + text.text.size() - count;
  for (std::size_t k = 0; k < count; ++k) to[k] = v.first_digit[k];
}

/// Decides whether `conv` is the double nearest a count of ten-thousandths C, |C| < 10^12, with
/// which the sum of a carried water level stays exact, and keeps the decision in `offset`.
void decide_offset(double conv, offset_digits& offset);

/// Shifts the carried digits of the water level in `digits` by the offset `conv`, which its
/// double was shifted by: they stay carried when `conv` is the double nearest a count of
/// ten-thousandths below 10^12, else they are no longer carried. The decision is made once for
/// each offset (compared bit for bit: -0 and +0 differ, and a NaN offset is decided once too).
inline void shift_level_digits(double conv, carried_digits& digits) {
  offset_digits& offset = digits.offset;
  if (!offset.decided ||
      std::bit_cast<std::uint64_t>(conv) != std::bit_cast<std::uint64_t>(offset.conv)) {
    decide_offset(conv, offset);
  }
  carried_decimal& level = digits.reals[value_index::watlev];
  if (!level.carried) return;
  if (!offset.exact) {
    level.carried = false;
    return;
  }
  const auto magnitude = static_cast<std::int64_t>(level.scaled);
  const std::int64_t sum = (level.negative ? -magnitude : magnitude) + offset.scaled;
  // x + (-x) is +0 in double arithmetic: a zero sum is -0 only from -0 + -0.
  level.negative = sum < 0 || (sum == 0 && level.negative && offset.negative_zero);
  level.scaled = static_cast<std::uint64_t>(sum < 0 ? -sum : sum);
  level.has_field = false;
}

/// Writes the F14.4 field of a real into `field`: from the digits the line carried, the same
/// field as from the double, without rounding it again; copied when they hold it already.
inline void real_field(double number, const carried_decimal& digits, std::span<char, 14> field) {
  if (digits.carried && digits.has_field) {
    std::memcpy(field.data(), digits.field.data(), digits.field.size());
  } else if (digits.carried) {
    textio::fixed_scaled(digits.negative, digits.scaled, field);
  } else {
    textio::fixed_real(number, field);
  }
}

/// Writes the I14 field of direction `dir` into `field`: from the text the line carried, else
/// from the value.
inline void direction_field(std::int32_t dir, const carried_integer& text,
                            std::span<char, 14> field) {
  if (text.carried) {
    // The carried text is the field's last 10 characters: two copies of fixed length.
    std::memcpy(field.data(), "    ", 4);
    std::memcpy(field.data() + 4, text.text.data(), text.text.size());
  } else {
    textio::fixed_int(dir, field);
  }
}

}  // namespace convert
