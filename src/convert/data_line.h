// SPDX-License-Identifier: Apache-2.0
#pragma once

// The data line: what it says, how its fields are written and the characters of its date, which
// the next line may share; its reading into that, by the fast path of plain lines or the general
// path, and the problem that stops a conversion when a line cannot be read.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "convert/carried_digits.h"
#include "convert/record.h"
#include "textio/failure.h"

namespace convert {

class value_memo;

/// Characters of a data line: shorter lines count as padded with blanks, longer ones are cut.
inline constexpr std::size_t line_length = 1000;

/// The characters of the date last read: a line that starts with the same ones has the same date,
/// which is then not read again (hourly lines share a day).
class date_memo {
 public:
  /// True when `date` are the characters of the date kept.
  bool holds(std::string_view date) const {
    if (date.size() != length_) return false;
    // A date of 8 to 16 characters, as they nearly all are, is two overlapping words of 8.
    if (date.size() >= 8) {
      return word(date.data()) == word(text_.data()) &&
             word(date.data() + date.size() - 8) == word(text_.data() + date.size() - 8);
    }
    return std::equal(date.begin(), date.end(), text_.begin());
  }
  /// True when `line` starts with the characters of the date kept, which were a plain date
  /// (`keep`): the line then has that date, and its value list starts after it.
  bool starts(std::string_view line) const {
    return plain_ && line.size() >= length_ && holds(std::string_view(line.data(), length_));
  }
  /// The count of characters of the date kept.
  std::size_t size() const { return length_; }
  /// Forgets the date kept: done before a date is read, so that a read which fails part-way,
  /// with some fields already changed, leaves no date claiming them.
  void clear() {
    length_ = nothing;
    plain_ = false;
  }
  /// Keeps `date`, whose three fields were all read; one too long to keep is not kept. `plain`:
  /// it is 1 to 9 digits, a slash, 1 to 9 digits, a slash and 4 digits, which no other date
  /// starts with.
  void keep(std::string_view date, bool plain = false) {
    if (date.size() > text_.size()) return;
    std::copy(date.begin(), date.end(), text_.begin());
    length_ = date.size();
    plain_ = plain;
  }

 private:
  static std::uint64_t word(const char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
  }

  static constexpr std::size_t capacity = 16;
  static constexpr std::size_t nothing = capacity + 1;  // longer than any date kept
  std::array<char, capacity> text_{};
  std::size_t length_ = nothing;
  bool plain_ = false;  // the characters kept are a plain date
};

/// A data line as the lines of a station are read, one after another into the same one: what
/// the line says, how its fields are written, and the characters of its date, which the next
/// line may share.
struct data_line {
  data_record values;     ///< what the line says, cleaned once `clean_record` has run
  carried_digits digits;  ///< how the series files write those values
  date_memo date;         ///< the characters of the date last read
  /// The memo of value texts that the lines read into this record share (value_memo.h), kept by
  /// the reader of many lines; none for a record read once.
  value_memo* memo = nullptr;
};

/// Why a data line could not be read: the statement of the read that failed and its outcome,
/// from which the report is made only when it is shown. No problem when `at` is null.
struct [[nodiscard]] line_problem {
  const textio::statement* at = nullptr;
  textio::read_result result;

  /// Whether there is a problem.
  explicit operator bool() const { return at != nullptr; }
  /// The message of the report a conversion stops with.
  std::string message() const { return textio::format_message(result); }
};

/// Reads the date and the values of the data line `line` into `read` as the line gives them;
/// what it does not give is missing. A date field or value list that cannot be read is the
/// problem returned, `read` then holding what was read before it.
line_problem read_data_line(std::string_view line, data_line& read);

/// Reads `line` as `read_data_line` does, by the general path that takes every line, plain or
/// not (`read_data_line` takes the lines of the plain shape by `parse_plain_line` first).
line_problem read_general_line(std::string_view line, data_line& read);

/// Reads `line` as `read_data_line` does; a problem stops the run with its report.
void parse_data_line(std::string_view line, data_line& read);

/// Reads `line` as `read_general_line` does; a problem stops the run with its report.
void parse_general_line(std::string_view line, data_line& read);

/// Converts the data line `line` (the first character not a blank, blanks implied after the last,
/// characters past `line_length` ignored) into `read`: the date from its slashes, hour and
/// quantities from the value list (six values, or five without `watlev`), cleaned of negative
/// values, the water level shifted by `conv` (`clean_record`). What the line does not give is
/// missing. A date field or value list that cannot be read stops the run.
void convert_line(std::string_view line, double conv, data_line& read);

}  // namespace convert
