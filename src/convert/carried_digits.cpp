// SPDX-License-Identifier: Apache-2.0
#include "convert/carried_digits.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace convert {
namespace {

/// Decides whether `conv` is the double nearest a count of ten-thousandths C, |C| < 10^12, with
/// which the sum of a carried water level stays exact.
void decide_offset(double conv, offset_digits& offset) {
  offset.conv = conv;
  offset.decided = true;
  offset.exact = false;
  const double scaled = conv * 10000;
  if (!(std::fabs(scaled) < 1e12)) return;  // NaN too
  const auto units = static_cast<std::int64_t>(std::nearbyint(scaled));
  if (units <= -1'000'000'000'000 || units >= 1'000'000'000'000 ||
      static_cast<double>(units) / 10000 != conv) {
    return;
  }
  offset.scaled = units;
  offset.negative_zero = units == 0 && std::signbit(conv);
  offset.exact = true;
}

/// Shifts the carried digits of a water level by `offset`, or stops carrying them when the
/// offset is not exact.
void shift_digits(const offset_digits& offset, carried_decimal& digits) {
  if (!digits.carried) return;
  if (!offset.exact) {
    digits.carried = false;
    return;
  }
  const auto level = static_cast<std::int64_t>(digits.scaled);
  const std::int64_t sum = (digits.negative ? -level : level) + offset.scaled;
  // x + (-x) is +0 in double arithmetic: a zero sum is -0 only from -0 + -0.
  digits.negative = sum < 0 || (sum == 0 && digits.negative && offset.negative_zero);
  digits.scaled = static_cast<std::uint64_t>(sum < 0 ? -sum : sum);
}

}  // namespace

void shift_level_digits(double conv, carried_digits& digits) {
  // Compared bit for bit: -0 and +0 differ, and a NaN offset is decided once too.
  if (!digits.offset.decided ||
      std::bit_cast<std::uint64_t>(conv) != std::bit_cast<std::uint64_t>(digits.offset.conv)) {
    decide_offset(conv, digits.offset);
  }
  shift_digits(digits.offset, digits.reals[value_index::watlev]);
}

}  // namespace convert
