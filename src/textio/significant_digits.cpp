// SPDX-License-Identifier: Apache-2.0
#include "textio/significant_digits.h"

#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "textio/exact_powers.h"

namespace textio {
namespace {

/// The digits by the standard library, for every magnitude.
decimal_digits library_digits(double m) {
  // "d.<22 digits>e-ddd" is at most 29 characters.
  std::array<char, 32> text;
  const auto result = std::to_chars(text.data(), text.data() + text.size(), m,
                                    std::chars_format::scientific, working_digits - 1);
  decimal_digits d;
  d.digits[0] = text[0];
  std::memcpy(d.digits.data() + 1, text.data() + 2, working_digits - 1);
  d.digits[working_digits] = '0';
  // text[working_digits + 1] is 'e', then the sign and two or three digits.
  const char* p = text.data() + working_digits + 2;
  const bool negative_exponent = *p++ == '-';
  int exponent = 0;
  for (; p != result.ptr; ++p) exponent = exponent * 10 + (*p - '0');
  d.exponent = negative_exponent ? -exponent : exponent;
  return d;
}

__extension__ typedef unsigned __int128 u128;  // plain __int128 warns under -Wpedantic

/// 5^0 to 5^23.
constexpr std::array<std::uint64_t, 24> powers_of_five = [] {
  std::array<std::uint64_t, 24> powers{};
  std::uint64_t p = 1;
  for (std::uint64_t& power : powers) {
    power = p;
    p *= 5;
  }
  return powers;
}();

/// "00" to "99".
constexpr std::array<char, 200> digit_pairs = [] {
  std::array<char, 200> pairs{};
  for (std::size_t n = 0; n < 100; ++n) {
    pairs[2 * n] = static_cast<char>('0' + n / 10);
    pairs[2 * n + 1] = static_cast<char>('0' + n % 10);
  }
  return pairs;
}();

/// Writes the `count` digits of `value` (below 10^count) at `to`, leading zeros included: two
/// for each division.
void write_digits(std::uint64_t value, char* to, std::size_t count) {
  for (; count >= 2; count -= 2) {
    std::memcpy(to + count - 2, &digit_pairs[2 * (value % 100)], 2);
    value /= 100;
  }
  if (count == 1) to[0] = static_cast<char>('0' + value);
}

/// The digits of 0.1 <= m < 10^17 (a normal double): with 10^exponent <= m < 10^(exponent + 1)
/// from the exact powers of ten, N = m * 10^(22 - exponent) lies in [10^22, 10^23), and
/// m = f * 2^e makes it f * 5^p * 2^(p + e), at most 107 bits before the shift. The bits shifted
/// out decide the rounding exactly.
decimal_digits exact_digits(double m) {
  int exponent = -1;
  for (std::size_t i = 0; i < 17; ++i) exponent += m >= detail::exact_powers_of_ten[i] ? 1 : 0;
  const int p = working_digits - 1 - exponent;  // 6 to 23
  const auto bits = std::bit_cast<std::uint64_t>(m);
  const std::uint64_t f = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
  const int e = static_cast<int>(bits >> 52) - 1075;
  const u128 product = u128{f} * powers_of_five[static_cast<std::size_t>(p)];
  const int shift = p + e;  // -33 to 10 over the range
  u128 n;
  if (shift >= 0) {
    n = product << shift;
  } else {
    const int dropped = -shift;
    n = product >> dropped;
    const u128 rest = product & ((u128{1} << dropped) - 1);
    const u128 half = u128{1} << (dropped - 1);
    if (rest > half || (rest == half && (n & 1) != 0)) ++n;
  }
  constexpr std::uint64_t ten_to_16 = 10'000'000'000'000'000;
  auto high = static_cast<std::uint64_t>(n / ten_to_16);
  const auto low = static_cast<std::uint64_t>(n % ten_to_16);
  if (high == 10'000'000) {  // rounded up to 10^23: 1 followed by zeros, one place higher
    high = 1'000'000;
    ++exponent;
  }
  decimal_digits d;
  write_digits(high, d.digits.data(), 7);
  write_digits(low, d.digits.data() + 7, 16);
  d.digits[working_digits] = '0';
  d.exponent = exponent;
  return d;
}

}  // namespace

decimal_digits working_digits_of(double m) {
  // The double 0.1 lies above one tenth; 1e17 is exact.
  if (m >= 0.1 && m < 1e17) return exact_digits(m);
  return library_digits(m);
}

}  // namespace textio
