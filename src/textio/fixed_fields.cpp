// SPDX-License-Identifier: Apache-2.0
#include "textio/fixed_fields.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace textio {
namespace {

__extension__ typedef unsigned __int128 u128;  // plain __int128 warns under -Wpedantic

// Two characters per division halves the divisions of the hot record-line path.
constexpr char digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

/// Writes the decimal digits of `value` so that they end just before `end`; returns their start.
char* write_digits_backwards(std::uint32_t value, char* end) {
  while (value >= 100) {
    const auto pair = static_cast<std::size_t>(value % 100) * 2;
    value /= 100;
    *--end = digit_pairs[pair + 1];
    *--end = digit_pairs[pair];
  }
  if (value >= 10) {
    const auto pair = static_cast<std::size_t>(value) * 2;
    *--end = digit_pairs[pair + 1];
    *--end = digit_pairs[pair];
  } else {
    *--end = static_cast<char>('0' + value);
  }
  return end;
}

/// Fills `field` with `c` in a few fixed-size stores: the fields are short, and a memset call
/// of variable length costs more than the digits.
void fill(std::span<char> field, char c) {
  char* const p = field.data();
  const std::size_t n = field.size();
  const std::uint64_t eight = 0x0101010101010101u * static_cast<unsigned char>(c);
  if (n >= 8) {
    for (std::size_t i = 0; i + 8 < n; i += 8) std::memcpy(p + i, &eight, 8);
    std::memcpy(p + n - 8, &eight, 8);
  } else if (n >= 4) {
    std::memcpy(p, &eight, 4);
    std::memcpy(p + n - 4, &eight, 4);
  } else {
    for (std::size_t i = 0; i < n; ++i) p[i] = c;
  }
}

/// The number of decimal digits of `value`.
int digit_count(std::uint32_t value) {
  int count = 1;
  for (std::uint32_t power = 10; count < 10 && value >= power; power *= 10) ++count;
  return count;
}

/// Writes the F14.4 text of (-1)^`negative` * `scaled` / 10^4, or asterisks when it does not
/// fit: the one tail of both ways to a real field, so that they cannot differ.
inline void write_scaled(bool negative, std::uint64_t scaled, std::span<char, 14> field) {
  // A positive text fits with at most 9 digits before the point, a negative one with 8: decided
  // on the rounded value, so 999999999.99995 overflows.
  if (scaled >= (negative ? 1'000'000'000'000u : 10'000'000'000'000u)) {
    fill(field, '*');
    return;
  }
  // Blanks first, in fixed-size stores, then the text over them from the right.
  std::memcpy(field.data(), "              ", 14);
  const auto integer_part = static_cast<std::uint32_t>(scaled / 10000);
  const auto decimals = static_cast<std::size_t>(scaled % 10000);
  char* const point = field.data() + 9;
  std::memcpy(point + 1, digit_pairs + (decimals / 100) * 2, 2);
  std::memcpy(point + 3, digit_pairs + (decimals % 100) * 2, 2);
  *point = '.';
  if (integer_part < 10) {  // most measured values: one digit, the sign, in two stores
    point[-1] = static_cast<char>('0' + integer_part);
    if (negative) point[-2] = '-';  // also for a result of zero: -0.0000
    return;
  }
  char* const first = write_digits_backwards(integer_part, point);
  if (negative) first[-1] = '-';
}

}  // namespace

void fixed_int(std::int32_t value, std::span<char> field) {
  const bool negative = value < 0;
  // Negating in unsigned arithmetic keeps -2147483648 defined (its magnitude has no int32).
  const std::uint32_t magnitude =
      negative ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
  const auto length = static_cast<std::size_t>(digit_count(magnitude) + (negative ? 1 : 0));
  if (length > field.size()) {
    fill(field, '*');
    return;
  }
  fill(field, ' ');
  char* const first = write_digits_backwards(magnitude, field.data() + field.size());
  if (negative) first[-1] = '-';
}

void fixed_real(double value, std::span<char, 14> field) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const bool negative = (bits >> 63) != 0;
  const auto biased_exponent = static_cast<int>((bits >> 52) & 0x7ff);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);

  if (biased_exponent == 0x7ff) {
    if (fraction != 0) {
      std::memcpy(field.data(), "           NaN", 14);  // the sign bit of a NaN is not shown
    } else {
      std::memcpy(field.data(), negative ? "     -Infinity" : "     +Infinity", 14);
    }
    return;
  }
  // |value| >= 2^30 > 1e9 overflows whatever the rounding; below it the quotient fits 64 bits.
  if (biased_exponent >= 1023 + 30) {
    fill(field, '*');
    return;
  }

  // |value| = m / 2^shift exactly; scaled = |value| * 10^4 rounded half up, i.e. halfway cases
  // away from zero, from the exact binary value (to_chars and printf round halves to even).
  const std::uint64_t m = biased_exponent != 0 ? fraction | (std::uint64_t{1} << 52) : fraction;
  const int shift = 1075 - (biased_exponent != 0 ? biased_exponent : 1);  // 23 .. 1074 here
  std::uint64_t scaled = 0;
  if (shift < 68) {  // otherwise m * 10^4 < 2^67 <= 2^(shift - 1): below one half
    const u128 x = u128{m} * 10000u;
    const u128 q = x >> shift;
    const u128 remainder = x - (q << shift);
    scaled = static_cast<std::uint64_t>(q) + (remainder >= u128{1} << (shift - 1) ? 1u : 0u);
  }

  write_scaled(negative, scaled, field);
}

void fixed_scaled(bool negative, std::uint64_t scaled, std::span<char, 14> field) {
  write_scaled(negative, scaled, field);
}

}  // namespace textio
