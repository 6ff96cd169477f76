// SPDX-License-Identifier: Apache-2.0
#include "convert/plain_line.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "convert/line_scan.h"
#include "textio/plain_value.h"

namespace convert {
namespace {

/// The real quantities of a record by their `value_index`; none for the two integers.
constexpr double data_record::*real_members[6] = {nullptr, &data_record::hs, &data_record::tm,
                                                  nullptr, &data_record::tp, &data_record::watlev};

/// Stores `v` as the value at `index` of the list into `read`, as a free-form read assigns it;
/// false when it is no value the scan takes for that item.
template <std::size_t index>
[[gnu::always_inline]] inline bool store_value(const textio::plain_value& v, data_line& read) {
  if constexpr (index == value_index::hour) {
    return v.to_int32(read.values.hour);
  } else if constexpr (index == value_index::dir) {
    if (!v.to_int32(read.values.dir)) return false;
    carry_direction(v, read.digits.dir);
    return true;
  } else {
    if (!v.to_real(read.values.*real_members[index])) return false;
    read.digits.reals[index] = carry_real(v);
    return true;
  }
}

inline bool is_blank(char c) { return c == ' ' || c == '\t'; }

/// What `walk_item` found.
enum class walked { value, end, refused };

/// Reads the value from `i` on (blanks skipped first) into the item `index` of `read`, `i` then
/// after it; `end` when the line ends before a value. The `size` characters at `s` are followed
/// by a NUL, which ends every scan of a value or blanks: no character needs a look at the bound
/// too.
template <std::size_t index>
[[gnu::always_inline]] inline walked walk_item(const char* s, std::size_t& i, std::size_t size,
                                               data_line& read) {
  while (is_blank(s[i])) ++i;
  if (i == size) return walked::end;
  const textio::plain_value v = textio::scan_plain_value(s + i);
  i = static_cast<std::size_t>(v.end - s);
  // A value ends at a blank or the end (a NUL inside the line is neither); anything else is for
  // the general path, which knows exponents, commas, slashes, repeat counts and every error.
  if ((!is_blank(s[i]) && i != size) || !store_value<index>(v, read)) return walked::refused;
  if (i != size) ++i;  // past the blank that ended it
  return walked::value;
}

/// Scans into `v` a date field from `s`: true when it is 1 to 9 digits ended by a slash.
inline bool date_field(const char* s, textio::plain_value& v) {
  v = textio::scan_plain_value(s);
  return !v.negative && !v.has_point && v.integer_digits >= 1 && v.integer_digits <= 9 &&
         *v.end == '/';
}

/// Reads the date at the start of `s`: 1 to 9 digits, a slash, 1 to 9 digits, a slash, 4 digits,
/// then anything; returns its length, 0 when `s` does not start so. Sets the date fields of
/// `read` unless the date kept is these characters.
inline std::size_t read_date(const char* s, std::size_t size, data_line& read) {
  textio::plain_value month;
  textio::plain_value day;
  if (!date_field(s, month) || !date_field(month.end + 1, day)) return 0;
  // The year is 4 characters: its scan may go on into the value list ("1/2/20100 ..."), whose
  // first value then starts after them.
  const char* const year = day.end + 1;
  const textio::plain_value year_scan = textio::scan_plain_value(year);
  const auto length = static_cast<std::size_t>(year + 4 - s);
  if (year_scan.negative || year_scan.integer_digits < 4 || length > size) return 0;
  const std::string_view date(s, length);
  if (read.date.holds(date)) return length;
  // Nothing can fail here, but a date too long to keep must leave none kept.
  read.date.clear();
  read.values.month = static_cast<std::int32_t>(month.digits);
  read.values.day = static_cast<std::int32_t>(day.digits);
  const auto digit = [year](std::size_t k) { return std::int32_t{year[k]} - '0'; };
  read.values.year = digit(0) * 1000 + digit(1) * 100 + digit(2) * 10 + digit(3);
  read.date.keep(date, true);
  return length;
}

/// Reads the value list from `i` on into `read`, as `parse_plain_values` does. It and its parts
/// are always inlined: with two callers the compiler would keep them out of line, and each
/// value's scan would then go through memory.
[[gnu::always_inline]] inline bool walk_values(const char* s, std::size_t i, std::size_t size,
                                               data_line& read) {
  // The values, each read in one pass over its characters; each item's own code, so that what
  // its kind decides is decided once, here.
  if (walk_item<value_index::hour>(s, i, size, read) != walked::value ||
      walk_item<value_index::hs>(s, i, size, read) != walked::value ||
      walk_item<value_index::tm>(s, i, size, read) != walked::value ||
      walk_item<value_index::dir>(s, i, size, read) != walked::value ||
      walk_item<value_index::tp>(s, i, size, read) != walked::value) {
    return false;
  }
  switch (walk_item<value_index::watlev>(s, i, size, read)) {
    case walked::value:
      return true;
    case walked::end:
      // Five values: the water level is missing.
      read.values.watlev = missing;
      read.digits.reals[value_index::watlev].carried = false;
      return true;
    case walked::refused:
      break;
  }
  return false;
}

/// The longest line read by the scan; longer ones, which data files hardly have, take the
/// general path.
constexpr std::size_t longest_scanned = 255;

/// The character-by-character scan of `parse_plain_line`, kept out of line: inlined, the
/// registers it needs would be saved and restored around the scan of every line.
[[gnu::noinline]] bool parse_plain_characters(std::string_view line, data_line& read) {
  if (line.size() > longest_scanned) return false;
  // A copy with a NUL after it, which no scan goes past.
  std::array<char, longest_scanned + 1> copy;
  std::memcpy(copy.data(), line.data(), line.size());
  copy[line.size()] = '\0';
  const char* const s = copy.data();
  const std::size_t size = line.size();
  // Where the value list starts: after the date of the line before, as hourly data mostly have.
  std::size_t i = read.date.starts(line) ? read.date.size() : read_date(s, size, read);
  if (i == 0) return false;

  return walk_values(s, i, size, read);
}

}  // namespace

bool parse_plain_line(std::string_view line, data_line& read) {
  if (scan_plain_line(line, read)) [[likely]]
    return true;
  return parse_plain_characters(line, read);
}

bool parse_plain_values(std::string_view values, data_line& read) {
  if (values.size() > line_length) return false;  // a line's part is never longer
  std::array<char, line_length + 1> copy;
  // Copied by std::copy: an empty list may have no characters at all (a null pointer).
  std::copy(values.begin(), values.end(), copy.begin());
  copy[values.size()] = '\0';
  return walk_values(copy.data(), 0, values.size(), read);
}

}  // namespace convert
