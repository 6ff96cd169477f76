// SPDX-License-Identifier: Apache-2.0
#pragma once

// The significant decimal digits of a double, correctly rounded, that the free-form writer
// rounds again to the digits it shows. Magnitudes of the free-form writer's fixed form take an
// exact path in integer arithmetic; the others take the standard library's conversion.

#include <array>
#include <cstddef>

namespace textio {

/// Significant digits of the working digit string.
inline constexpr int working_digits = 23;

/// Significant digits d0 d1 d2 ... of a magnitude d0.d1d2... * 10^exponent, and one '0' after
/// them.
struct decimal_digits {
  std::array<char, working_digits + 1> digits;
  int exponent;
};

/// The magnitude `m` (finite, above zero) rounded to 23 significant digits, ties to even: the
/// digits of std::to_chars in scientific form with 22 decimals.
decimal_digits working_digits_of(double m);

}  // namespace textio
