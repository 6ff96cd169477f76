// SPDX-License-Identifier: Apache-2.0
#include "convert/carried_digits.h"

#include <cmath>
#include <cstdint>

namespace convert {

// Settles once per offset whether `conv` is exactly a whole count of ten-thousandths; early
// returns leave `exact` false.
void decide_offset(double conv, offset_digits& offset) {
  offset.conv = conv;
  offset.decided = true;
  offset.exact = false;
  const double scaled = conv * 10000;
  if (!(std::fabs(scaled) < 1e12)) return;  // NaN too
  const auto units = static_cast<std::int64_t>(std::nearbyint(scaled));
  // Rounding can still reach 10^12; dividing back rejects 0.00005, whose count becomes 0 or 1.
  if (units <= -1'000'000'000'000 || units >= 1'000'000'000'000 ||
      static_cast<double>(units) / 10000 != conv) {
    return;
  }
  offset.scaled = units;
  // The integer 0 cannot hold a sign.
  offset.negative_zero = units == 0 && std::signbit(conv);
  offset.exact = true;
}

}  // namespace convert
