// SPDX-License-Identifier: Apache-2.0
#pragma once

// The scan of a plain data line by the blanks between its values: they are found 16 characters
// at a time, and each value's text, at most 8 characters, is looked up in the memo of texts
// already read (value_memo.h) as one word; only a text not found there is read. It reads the line
// in place, never a byte outside it, and takes the lines hourly data files are made of; any other
// line is left to the character-by-character scan of plain_line.h. A run's conversion takes the
// same lines straight to the value fields of their records (field_memo.h).

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "convert/data_line.h"
#include "convert/field_memo.h"

namespace convert {

/// Reads the data line `line` into `read` as `parse_plain_line` does, when `read` has a memo,
/// the line is 16 to 64 characters long, its date (the characters before the first blank) is 1 to
/// 9 digits, a slash, 1 to 9 digits, a slash and 4 digits, and each of its first five or six
/// values is at most 8 characters. Returns false otherwise; `read` may then hold values of the
/// line in any of its fields but the date, which holds the line's date or is unchanged.
bool scan_plain_line(std::string_view line, data_line& read);

/// The conversion of plain lines straight to the value fields of their records, one line after
/// another, with what it keeps from line to line: the memo of fields, and where the values of the
/// line before stood, which the lines of a file mostly share.
class plain_converter {
 public:
  /// A converter with nothing kept; its memo's tables are made once, not cleared first.
  plain_converter();

  /// Converts the data line `line` as `convert_line` does when `scan_plain_line` would take it,
  /// with the memo of fields in place of the memo of value texts: writes the value fields of its
  /// record lines into `ends` (hs, dir, tm, tp, watlev), each as the series files write the
  /// cleaned value, and sets the date (as `scan_plain_line` does) and the cleaned hour of `read`,
  /// whose other values it leaves as they were. Returns false otherwise, and for a text that is no
  /// value of its item; the fields and the hour may then hold anything, and the line is read by
  /// `convert_line`.
  bool convert(std::string_view line, double conv, data_line& read, std::span<value_end, 5> ends);

  /// Where the values of a plain line stand: a line whose characters after the date are blanks
  /// at the same places has its values at the same places.
  struct line_form {
    /// The characters after the date that are no blank; a line's first character is its date's,
    /// so `none` is no line's.
    std::uint64_t values = none;
    static constexpr std::uint64_t none = 1;
    std::size_t count = 0;             ///< the values taken, 5 or 6
    std::array<std::uint8_t, 6> at{};  ///< where the 8 characters that end each value start
    /// For each value, the bytes of those 8 characters that hold it, and the blanks that fill
    /// the others: its text word is (word & kept) | blanks.
    std::array<std::uint64_t, 6> kept{};
    std::array<std::uint64_t, 6> blanks{};
  };

 private:
  field_memo memo_;
  line_form form_;
};

}  // namespace convert
