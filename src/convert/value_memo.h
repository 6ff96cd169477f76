// SPDX-License-Identifier: Apache-2.0
#pragma once

// A memo of what the texts of data lines' values stand for. Hourly data repeat a few hundred texts
// in each column (the hours, directions in whole degrees, heights and periods to the centimetre or
// the tenth), so the scan of a plain line looks each text up by a hash of its characters before
// it reads it, and keeps what it read in the entry of that hash. An entry holds exactly what
// reading its text gives, so the memo changes no record, only how fast one is made.

#include <array>
#include <cstddef>
#include <cstdint>

#include "convert/carried_digits.h"

namespace convert {

/// The texts of values and what they read as: one table for the integer items (hour,
/// direction), one for the real ones.
class value_memo {
 public:
  /// A value's text of at most 8 characters, right-aligned after blanks in 8 bytes, the first
  /// character in the lowest byte: no text holds a blank, so each has one such word.
  using text_word = std::uint64_t;

  /// What an integer item reads its text as.
  struct integer_entry {
    text_word text = empty;
    std::int32_t value = 0;
    carried_integer digits;  ///< for a direction
  };

  /// What a real item reads its text as.
  struct real_entry {
    text_word text = empty;
    double value = 0;
    carried_decimal digits;
  };

  /// The entry where `text` of an integer item is kept, if it is.
  integer_entry& integer(text_word text) { return integers_[slot(text, integer_bits)]; }

  /// The entry where `text` of a real item is kept, if it is.
  real_entry& real(text_word text) { return reals_[slot(text, real_bits)]; }

  /// The word of no text: 8 blanks.
  static constexpr text_word empty = 0x2020202020202020u;

 private:
  // Sizes that find 97 to 98 of 100 texts of hourly data in the memo, in 216 KiB.
  static constexpr unsigned integer_bits = 10;
  static constexpr unsigned real_bits = 12;

  /// The slot of `text` in a table of 2^`bits` entries: the high bits of a multiplicative hash.
  static std::size_t slot(text_word text, unsigned bits) {
    return static_cast<std::size_t>((text * 0x9E3779B97F4A7C15u) >> (64 - bits));
  }

  std::array<integer_entry, std::size_t{1} << integer_bits> integers_{};
  std::array<real_entry, std::size_t{1} << real_bits> reals_{};
};

// Reading a text the memo does not know yet into its entry, as a value list's scan reads it:
// false, the entry unchanged, when the text is no value of its item. Out of line, as it is
// seldom needed, and inlined it would take registers from the scan of every line.

/// Reads `text` as an integer item (hour or direction) into `entry`.
[[gnu::noinline]] bool learn_integer(value_memo::text_word text, value_memo::integer_entry& entry);

/// Reads `text` as a real item into `entry`, with the field of its carried digits.
[[gnu::noinline]] bool learn_real(value_memo::text_word text, value_memo::real_entry& entry);

}  // namespace convert
