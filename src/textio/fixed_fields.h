// SPDX-License-Identifier: Apache-2.0
#pragma once

// The fixed-width fields of the series records: an integer right-aligned in its width, and a
// real with 4 decimals rounded from its exact binary value, asterisks when either does not fit.

#include <cstdint>
#include <span>

namespace textio {

/// Writes `value` right-aligned in all of `field` (I7, I14), or fills it with asterisks when the
/// digits and sign do not fit.
void fixed_int(std::int32_t value, std::span<char> field);

/// Writes `value` as F14.4: rounded from its exact binary value to 4 decimals, halfway cases away
/// from zero, the sign kept when the result is zero; 14 asterisks when the text does not fit.
void fixed_real(double value, std::span<char, 14> field);

/// Writes (-1)^`negative` * `scaled` / 10^4 as F14.4, as `fixed_real` writes a value whose
/// rounding to 4 decimals gives this count of ten-thousandths and this sign.
void fixed_scaled(bool negative, std::uint64_t scaled, std::span<char, 14> field);

}  // namespace textio
