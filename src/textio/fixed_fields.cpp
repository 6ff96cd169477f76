// SPDX-License-Identifier: Apache-2.0
#include "textio/fixed_fields.h"

#include <array>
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

/// The F14.4 text of (-1)^`negative` * `scaled` / 10^4, or asterisks when it does not fit,
/// written from the right with a division and a store for every two digits: the way of the
/// values that the word-wide way below does not take.
void write_scaled_by_pairs(bool negative, std::uint64_t scaled, std::span<char, 14> field) {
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
  char* const first = write_digits_backwards(integer_part, point);
  if (negative) first[-1] = '-';
}

// The word-wide way writes a field in two 8-byte stores, characters 0-7 and 6-13, of words
// whose lowest byte is the first in memory: a little-endian machine's.

constexpr std::uint64_t bytes_of(unsigned char c) { return 0x0101'0101'0101'0101u * c; }

/// digit_pairs as 16-bit words, so that a pair's index is its number.
constexpr std::array<std::uint16_t, 100> digit_pair_words = [] {
  std::array<std::uint16_t, 100> words{};
  for (std::size_t n = 0; n < 100; ++n) {
    words[n] = static_cast<std::uint16_t>(static_cast<unsigned char>(digit_pairs[2 * n]) |
                                          static_cast<unsigned char>(digit_pairs[2 * n + 1]) << 8);
  }
  return words;
}();

/// The two characters of `pair` (below 100), as the low bytes of a word.
inline std::uint64_t pair_chars(std::uint32_t pair) { return digit_pair_words[pair]; }

/// Characters 6 to 9 of a field whose integer part is below 100: the sign or a blank, the
/// integer part right-aligned in two characters, the point; at 2 * integer part + 1 when
/// negative, + 0 otherwise. Most measured values take this table: one load for all that stands
/// before the decimals.
constexpr std::array<std::uint32_t, 200> small_integer_chars = [] {
  std::array<std::uint32_t, 200> table{};
  for (std::uint32_t n = 0; n < 100; ++n) {
    for (std::uint32_t negative = 0; negative < 2; ++negative) {
      const char sign = negative != 0 ? '-' : ' ';
      const std::array<char, 4> chars = {n < 10 ? ' ' : sign,
                                         n < 10 ? sign : static_cast<char>('0' + n / 10),
                                         static_cast<char>('0' + n % 10), '.'};
      std::uint32_t word = 0;
      for (std::size_t k = 0; k < 4; ++k) {
        word |= std::uint32_t{static_cast<unsigned char>(chars[k])} << (8 * k);
      }
      table[2 * n + negative] = word;
    }
  }
  return table;
}();

// The digits of a number below 10^8 in the 8 bytes of a word, the first digit in the lowest
// byte. Each step halves the lanes: two of 32 bits hold n / 10^4 and n % 10^4, four of 16 bits
// the hundreds of each, eight bytes the digits; a lane's quotient comes from a multiply by a
// rounded-up reciprocal and a shift, its remainder from a multiply and a subtraction. 10486 /
// 2^20 and 103 / 2^10 give the exact quotients by 100 below 10^4 and by 10 below 100 (the tests
// try every lane value), and no product leaves its lane: 9999 * 10486 < 2^27, 99 * 103 < 2^14.
constexpr std::uint64_t lanes_16 = 0x0000'007F'0000'007Fu;
constexpr std::uint64_t lanes_8 = 0x000F'000F'000F'000Fu;

inline std::uint64_t eight_digits(std::uint32_t n) {
  // n / 10^4 by 109,951,163 / 2^40, which exceeds 1 / 10^4 by 2,224 / 2^40 / 10^4: below 10^8
  // the excess adds less than 1 / 10^4 (the reasoning of write_small_scaled).
  const auto high = static_cast<std::uint32_t>((std::uint64_t{n} * 109'951'163) >> 40);
  const std::uint64_t merged = high | (std::uint64_t{n - high * 10000} << 32);
  const std::uint64_t hundreds_quotients = ((merged * 10486) >> 20) & lanes_16;
  const std::uint64_t hundreds = ((merged - 100 * hundreds_quotients) << 16) | hundreds_quotients;
  const std::uint64_t tens = ((hundreds * 103) >> 10) & lanes_8;
  return tens | ((hundreds - 10 * tens) << 8);
}

/// The characters of the decimals of a count of ten-thousandths, `decimals` below 10^4, as
/// the low 4 bytes of a word.
inline std::uint64_t decimal_chars(std::uint32_t decimals) {
  const std::uint32_t hundreds = (decimals * 5243) >> 19;  // decimals / 100 below 43,699
  return pair_chars(hundreds) | (pair_chars(decimals - 100 * hundreds) << 16);
}

/// Writes the F14.4 text of (-1)^`negative` * `scaled` / 10^4 for `scaled` below 10^6: an
/// integer part below 100, most measured values. Characters 0-7 are blanks; 6-13 are one table
/// word with the sign, the integer part and the point, then the decimals.
inline void write_small_scaled(bool negative, std::uint32_t scaled, std::span<char, 14> field) {
  // scaled / 10^4 by 429,497 / 2^32, which exceeds 1 / 10^4 by 2,704 / 2^32 / 10^4: below 10^6
  // the excess adds less than 10^6 * 2,704 / 2^32 / 10^4 < 1 / 10^4, and the quotient stays.
  const auto integer_part = static_cast<std::uint32_t>((std::uint64_t{scaled} * 429'497) >> 32);
  const std::uint64_t second = small_integer_chars[2 * integer_part + (negative ? 1 : 0)] |
                               (decimal_chars(scaled - integer_part * 10000) << 32);
  const std::uint64_t first = bytes_of(' ');
  std::memcpy(field.data(), &first, 8);
  std::memcpy(field.data() + 6, &second, 8);
}

/// Writes the F14.4 text of (-1)^`negative` * `scaled` / 10^4 for `scaled` from 10^6 to 10^8:
/// an integer part from 100 to 9999. Its hundreds with the sign come from the table word of
/// write_small_scaled (characters 4-6 here), its last two digits from a digit pair.
inline void write_medium_scaled(bool negative, std::uint32_t scaled, std::span<char, 14> field) {
  // scaled / 10^4 as in eight_digits, below 10^8.
  const auto integer_part = static_cast<std::uint32_t>((std::uint64_t{scaled} * 109'951'163) >> 40);
  const std::uint32_t hundreds = (integer_part * 5243) >> 19;  // integer_part / 100
  const std::uint64_t head = small_integer_chars[2 * hundreds + (negative ? 1 : 0)];
  const std::uint64_t tail = pair_chars(integer_part - 100 * hundreds);
  // Blanks, the head's sign and hundreds, the first digit of the tail.
  const std::uint64_t first = 0x2020'2020u | ((head & 0xFF'FFFF) << 32) | (tail << 56);
  // The last character of the head, the tail, the point, the decimals.
  const std::uint64_t second = ((head >> 16) & 0xFF) | (tail << 8) | (std::uint64_t{'.'} << 24) |
                               (decimal_chars(scaled - integer_part * 10000) << 32);
  std::memcpy(field.data(), &first, 8);
  std::memcpy(field.data() + 6, &second, 8);
}

/// Writes the F14.4 text of (-1)^`negative` * `scaled` / 10^4 for `scaled` from 10^8 to
/// 10^12, where it always fits, in two 8-byte stores, characters 0-7 and 6-13: the 8 integer
/// digits from a word-wide conversion, whose leading zeros become blanks by a mask from their
/// count; the character before the first digit shown is the sign.
inline void write_large_scaled(bool negative, std::uint64_t scaled, std::span<char, 14> field) {
  // scaled / 10^4 by the 128-bit product with ceil(2^75 / 10^4), whose excess over 2^75 / 10^4
  // is below 1: below 10^12 it adds less than 10^12 / 2^75 < 1 / 10^4. A multiply, not the
  // division that a compiler may choose where it judges the code cold.
  constexpr u128 reciprocal = ((u128{1} << 75) - 1) / 10000 + 1;
  const auto integer_part = static_cast<std::uint32_t>((u128{scaled} * reciprocal) >> 75);
  const std::uint64_t digits = eight_digits(integer_part);
  // Leading zeros: the zero bytes below the first nonzero one, at most 4 here. 8 * zeros is the
  // bit where the first digit shown starts.
  const int zeros_bits = std::countr_zero(digits) & ~7;
  const std::uint64_t leading = (std::uint64_t{1} << zeros_bits) - 1;
  // '0' ^ 0x10 is ' ', and '-' ^ ' ' is 0x0D: the blanks and the sign by exclusive or.
  const std::uint64_t text = (digits | bytes_of('0')) ^ (leading & bytes_of(0x10));
  const std::uint64_t sign = negative ? 0x0D : 0;
  // A blank, then the first 7 integer digits; the sign at `zeros_bits`, where the blank before
  // the first digit shown stands.
  const std::uint64_t first = ((text << 8) | ' ') ^ (sign << zeros_bits);
  // Characters 6 and 7 as `first` has them, the last integer digit, the point, the decimals.
  const auto decimals = static_cast<std::uint32_t>(scaled - std::uint64_t{integer_part} * 10000);
  const std::uint64_t second = (first >> 48) | ((text >> 56) << 16) | (std::uint64_t{'.'} << 24) |
                               (decimal_chars(decimals) << 32);
  std::memcpy(field.data(), &first, 8);
  std::memcpy(field.data() + 6, &second, 8);
}

/// Writes the F14.4 text of (-1)^`negative` * `scaled` / 10^4, or asterisks when it does not
/// fit: the one tail of both ways to a real field, so that they cannot differ.
inline void write_scaled(bool negative, std::uint64_t scaled, std::span<char, 14> field) {
  if constexpr (std::endian::native == std::endian::little) {
    if (scaled < 1'000'000) {
      write_small_scaled(negative, static_cast<std::uint32_t>(scaled), field);
      return;
    }
    if (scaled < 100'000'000) {
      write_medium_scaled(negative, static_cast<std::uint32_t>(scaled), field);
      return;
    }
    if (scaled < 1'000'000'000'000u) {
      write_large_scaled(negative, scaled, field);
      return;
    }
  }
  write_scaled_by_pairs(negative, scaled, field);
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
  if (shift <= 52 && (m & ((std::uint64_t{1} << shift) - 1)) == 0) {
    // A whole number (the missing-value marker -999 among them) needs no rounding.
    scaled = (m >> shift) * 10000;
  } else if (shift < 68) {  // otherwise m * 10^4 < 2^67 <= 2^(shift - 1): below one half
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
