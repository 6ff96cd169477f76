// SPDX-License-Identifier: Apache-2.0
#pragma once

// The classes of bytes that the readers branch on (blank, separator, slash, digit, sign,
// point, exponent letter, quote), from one table of 256 entries.

#include <array>
#include <cstdint>

namespace textio::detail {

/// Bit flags of the byte classes that the readers branch on; a byte may have several.
enum char_class : std::uint8_t {
  cls_blank = 1,  ///< blank, tab, and a CR that is not part of a line end
  cls_comma = 2,  ///< comma or semicolon: both separate values alike
  cls_slash = 4,  ///< ends the list of a free-form read
  cls_digit = 8,
  cls_sign = 16,
  cls_point = 32,
  cls_exponent = 64,  ///< E, e, D, d
  cls_quote = 128,    ///< apostrophe or quotation mark
};

/// The flags of every byte, indexed by its unsigned value.
inline constexpr std::array<std::uint8_t, 256> char_classes = [] {
  std::array<std::uint8_t, 256> table{};
  // A CR reaches a reader only when no LF follows it; between values it must act as a blank.
  table[' '] = table['\t'] = table['\r'] = cls_blank;
  table[','] = table[';'] = cls_comma;
  table['/'] = cls_slash;
  for (int c = '0'; c <= '9'; ++c) table[static_cast<std::size_t>(c)] = cls_digit;
  table['+'] = table['-'] = cls_sign;
  table['.'] = cls_point;
  table['E'] = table['e'] = table['D'] = table['d'] = cls_exponent;
  table['\''] = table['"'] = cls_quote;
  return table;
}();

/// True when the byte `c` (0 to 255) has any of the flags in `classes`.
constexpr bool has_class(unsigned char c, std::uint8_t classes) {
  return (char_classes[c] & classes) != 0;
}

/// True when `c`, a byte value or one of the values above 255 that stand for a line end or the
/// end of the data, has any of the flags in `classes`; those values have none.
constexpr bool in_class(int c, std::uint8_t classes) {
  return c < 256 && (char_classes[static_cast<std::size_t>(c)] & classes) != 0;
}

}  // namespace textio::detail
