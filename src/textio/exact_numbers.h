// SPDX-License-Identifier: Apache-2.0
#pragma once

// The limits of exact numbers that the readers share: the largest 4-byte integer value, the
// digits a 64-bit integer always holds, the integers a double holds exactly, and the quotient of
// two exact doubles. The plain-value scanner needs no more than this of the full reader.

#include <cstddef>
#include <cstdint>

#include "textio/exact_powers.h"

namespace textio::detail {

/// The largest magnitude of a 4-byte integer value, for both signs: -2147483648 is refused too.
inline constexpr std::uint32_t integer_limit = 2147483647;

/// Decimal digits that a std::uint64_t always holds: 19 nines are below 2^64.
inline constexpr std::size_t uint64_digits = 19;

/// Integers up to this are exact doubles: every integer of 53 bits and 2^53 itself.
inline constexpr std::uint64_t exact_integer_limit = std::uint64_t{1} << 53;

/// Sets `value` to `digits` / 10^`decimals` when both are exact doubles, so that the one division
/// rounds once, correctly (Clinger's fast path); false, `value` unchanged, otherwise.
inline bool exact_quotient(std::uint64_t digits, std::size_t decimals, double& value) {
  if (digits > exact_integer_limit || decimals >= exact_powers_of_ten.size()) return false;
  value = static_cast<double>(digits) / exact_powers_of_ten[decimals];
  return true;
}

}  // namespace textio::detail
