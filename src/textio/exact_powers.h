// SPDX-License-Identifier: Apache-2.0
#pragma once

// The powers of ten that a double holds exactly, for the exact paths of reading and writing
// numbers.

#include <array>

namespace textio::detail {

/// 10^0 to 10^22: the powers of ten that a double holds exactly, so that a product, quotient or
/// comparison with one of them is as exact as the other operand allows.
inline constexpr std::array<double, 23> exact_powers_of_ten = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

}  // namespace textio::detail
