// SPDX-License-Identifier: Apache-2.0
#pragma once

// A memo of the record fields that the texts of data lines' values are written as. A value's
// field in the series files depends on its text alone (its reading, the cleaning and its digits),
// and a water level's on its station's offset too; hourly data repeat a few hundred texts in each
// column, so a run writes most fields by copying one it made for the same text before. An entry
// is made by the same reading, cleaning and field writing as every other line, so the memo
// changes no byte of the files, only how fast they are made.

#include <array>
#include <cstddef>
#include <cstdint>

#include "convert/carried_digits.h"
#include "convert/value_memo.h"

namespace convert {

/// The last 16 characters of a record line: its value field (F14.4 for a real, I14 for the
/// direction) and the record end, which a record set's builder writes with it.
struct value_end {
  std::array<char, 14> field{};
  std::array<char, 2> record_end = {'\r', '\n'};
};
static_assert(sizeof(value_end) == 16);

/// The texts of values and the fields they are written as: one table for the integer items
/// (hour, direction), one for the real ones.
class field_memo {
 public:
  using text_word = value_memo::text_word;

  /// What an integer text is written as.
  struct integer_entry {
    text_word text = value_memo::empty;
    std::int32_t hour = 0;  ///< as the hour, cleaned
    value_end dir;          ///< the field as the direction
  };

  /// What a real text is written as: on a cache line of its own, as every line looks up four.
  struct alignas(64) real_entry {
    text_word text = value_memo::empty;
    std::uint64_t conv = 0;  ///< the bits of the offset that `level` was shifted by
    /// The digits a level of the text is shifted from (carried_decimal): its magnitude times
    /// 10^4, the minus, and whether the cleaned text carries them (`shifts`); without them, a
    /// level for another offset is made from the text again.
    std::uint64_t scaled : 62 = 0;
    std::uint64_t negative : 1 = 0;
    std::uint64_t shifts : 1 = 0;
    value_end value;  ///< the field as hs, tm or tp
    value_end level;  ///< the field as a water level shifted by `conv`
  };

  field_memo();

  /// The entry of the integer text `text`, made if it is not kept: null when `text` is no
  /// integer value.
  [[gnu::always_inline]] const integer_entry* integer(text_word text) {
    integer_entry& entry = integers_[slot(text, integer_bits)];
    if (entry.text != text && !learn(text, entry)) [[unlikely]]
      return nullptr;
    return &entry;
  }

  /// The entry of the real text `text`, made if it is not kept, with `level` for the offset of
  /// bits `conv` when `for_level`: null when `text` is no real value.
  [[gnu::always_inline]] const real_entry* real(text_word text, std::uint64_t conv,
                                                bool for_level) {
    real_entry& entry = reals_[slot(text, real_bits)];
    if (entry.text == text && (!for_level || entry.conv == conv)) [[likely]]
      return &entry;
    return real_missed(text, conv, entry);
  }

  /// The field of a water level a line does not give: missing.
  const value_end& missing_level() const { return missing_level_; }

 private:
  // Sizes that find 96 to 98 of 100 texts of hourly data in the memo, in 288 KiB.
  static constexpr unsigned integer_bits = 10;
  static constexpr unsigned real_bits = 12;

  /// The slot of `text` in a table of 2^`bits` entries: the high bits of a multiplicative hash.
  static std::size_t slot(text_word text, unsigned bits) {
    return static_cast<std::size_t>((text * 0x9E3779B97F4A7C15u) >> (64 - bits));
  }

  [[gnu::noinline]] bool learn(text_word text, integer_entry& entry);
  /// Makes the entry of `text` into `entry` if it is not there, else its level for the offset of
  /// bits `conv`, where a station's offset differs from the one it was made for.
  [[gnu::noinline]] const real_entry* real_missed(text_word text, std::uint64_t conv,
                                                  real_entry& entry);
  bool learn(text_word text, std::uint64_t conv, real_entry& entry);
  /// Shifts the digits of `entry` by the offset of bits `conv` into its level, as a line's water
  /// level is shifted: false, `entry` unchanged, where they are not carried or the sum is not.
  bool shift_level(std::uint64_t conv, real_entry& entry);

  std::array<integer_entry, std::size_t{1} << integer_bits> integers_{};
  std::array<real_entry, std::size_t{1} << real_bits> reals_{};
  value_end missing_level_;
  /// The level last shifted from an entry's digits, and the decision on the last offset a level
  /// was shifted by, kept as a station's lines keep it.
  carried_digits shifted_;
};

}  // namespace convert
