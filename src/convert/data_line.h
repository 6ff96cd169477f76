#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "textio/plain_list.h"

namespace convert {

/// Characters of a data line: shorter lines count as padded with blanks, longer ones are cut.
inline constexpr std::size_t line_length = 1000;

/// The value written for a quantity that is missing or was cleaned away.
inline constexpr std::int32_t missing = -999;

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

/// Where each value of a data line's value list stands in it, and in `data_record::digits`.
namespace value_index {
inline constexpr std::size_t hour = 0;
inline constexpr std::size_t hs = 1;
inline constexpr std::size_t tm = 2;
inline constexpr std::size_t dir = 3;
inline constexpr std::size_t tp = 4;
inline constexpr std::size_t watlev = 5;
}  // namespace value_index

/// The offset `conv` of a station as a count of ten-thousandths, when it is the double nearest
/// such a count below 10^12 in magnitude: a water level carried as digits stays exact with it.
struct offset_digits {
  double conv = 0;             ///< the offset this was decided for
  std::int64_t scaled = 0;     ///< conv * 10^4 when `exact`
  bool negative_zero = false;  ///< conv is -0
  bool exact = false;          ///< conv is that nearest double
  bool decided = false;        ///< false until the first offset is looked at
};

/// The digits of a direction that the line gave as a non-negative integer without leading zeros
/// ("0" itself included), right-aligned after blanks: the last 10 characters of its I14 field.
struct carried_integer {
  std::array<char, 10> text{};  ///< blanks, then the digits
  bool carried = false;         ///< false when the value was not read so, or has changed since
};

/// The date, hour and quantities of one converted data line.
struct data_record {
  std::int32_t year = 0;
  std::int32_t month = 0;
  std::int32_t day = 0;
  std::int32_t hour = missing;
  double hs = missing;
  double tm = missing;
  std::int32_t dir = missing;
  double tp = missing;
  double watlev = missing;

  /// The characters that year, month and day were read from.
  date_memo date;

  /// The digits of hs, tm, tp and watlev (at their `value_index`) when the line gave them in a
  /// form whose F14.4 field they give exactly; then the same as the doubles, cleaning included.
  std::array<textio::carried_decimal, 6> digits{};

  /// The text of `dir` when the line gave it in a form whose I14 field it ends exactly; then the
  /// same as `dir`, cleaning included.
  carried_integer dir_text;

  /// The last offset a water level was shifted by, decided once for a station's lines.
  offset_digits offset;
};

/// Reads the date and the values of the data line `line` into `record` as the line gives them;
/// what it does not give is missing. A date field or value list that cannot be read stops the run.
void parse_data_line(std::string_view line, data_record& record);

/// Reads `line` as `parse_data_line` does, by the general path that takes every line, plain or
/// not (`parse_data_line` takes the lines of the plain shape by `parse_plain_line` first).
void parse_general_line(std::string_view line, data_record& record);

/// Cleans the values of `record` that a data line gave: a quantity at or below -1 (a direction
/// below 0) becomes missing, an hour above 99 is read as HHMM, and the water level is shifted by
/// `conv` unless it is missing or `conv` is the no-offset marker.
void clean_record(double conv, data_record& record);

/// Converts the data line `line` (the first character not a blank, blanks implied after the last,
/// characters past `line_length` ignored) into `record`: the date from its slashes, hour and
/// quantities from the value list (six values, or five without `watlev`), cleaned of negative
/// values, the water level shifted by `conv`. What the line does not give is missing. A date field
/// or value list that cannot be read stops the run.
void convert_line(std::string_view line, double conv, data_record& record);

/// Hours from 1970-01-01 00 to the date and hour of `r`; a month, day or hour beyond its usual
/// range counts on into the next (hour 30 is 06 of the next day).
std::int64_t hours_of(const data_record& r);

}  // namespace convert
