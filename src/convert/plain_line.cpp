#include "convert/plain_line.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "textio/decimal.h"
#include "textio/plain_list.h"

namespace convert {
namespace {

/// The real quantities of a record by their `value_index`; none for the two integers.
constexpr double data_record::*real_members[6] = {nullptr, &data_record::hs, &data_record::tm,
                                                  nullptr, &data_record::tp, &data_record::watlev};

/// A value of the list as read_plain_list reads it: (-1)^negative * digits / 10^decimals.
struct plain_value {
  std::uint64_t digits;
  std::size_t first_digit;  // where the digits start in the line
  std::size_t integer_digits;
  std::size_t decimals;
  bool negative;
  bool has_point;
};

/// Appends the digits `s[from, to)` to `value`; unsigned throughout, so no widening per digit.
inline std::uint64_t append_digits(const char* s, std::size_t from, std::size_t to,
                                   std::uint64_t value) {
  for (; from < to; ++from) {
    value = value * 10 + (std::uint64_t{static_cast<unsigned char>(s[from])} - '0');
  }
  return value;
}

/// Sets the date fields of `record` from the date `s[0, length)` whose slashes are at `first`
/// and `second` and whose fields are digits, unless the date kept is these characters.
inline void store_date(const char* s, std::size_t first, std::size_t second, data_record& record) {
  const std::string_view date(s, second + 5);
  if (record.date.holds(date)) return;
  // Nothing can fail here, but a date too long to keep must leave none kept.
  record.date.clear();
  record.month = static_cast<std::int32_t>(append_digits(s, 0, first, 0));
  record.day = static_cast<std::int32_t>(append_digits(s, first + 1, second, 0));
  record.year = static_cast<std::int32_t>(append_digits(s, second + 1, second + 5, 0));
  record.date.keep(date, true);
}

/// Stores `v`, read from `s`, as the value at `index` of the list into `record`, as
/// read_plain_list assigns it; false when it is no value read_plain_list takes for that item.
template <std::size_t index>
bool store_value(const char* s, const plain_value& v, data_record& record) {
  const std::size_t total = v.integer_digits + v.decimals;
  if (total == 0 || total > textio::detail::uint64_digits) return false;
  if constexpr (index == value_index::hour || index == value_index::dir) {
    if (v.has_point || v.digits > textio::detail::integer_limit) return false;
    const auto magnitude = static_cast<std::int32_t>(v.digits);
    const std::int32_t value = v.negative ? -magnitude : magnitude;
    if constexpr (index == value_index::hour) {
      record.hour = value;
      return true;
    }
    record.dir = value;
    // Digits only without a leading zero are the field's text: at most 10 digits, as the value
    // is at most 2147483647. "-0" and "007" are written from the value, as they always were.
    carried_integer& text = record.dir_text;
    text.carried = !v.negative && (total == 1 || s[v.first_digit] != '0');
    if (text.carried) {
      // Blanks, then the digits copied one by one: a call to copy two or three bytes would cost
      // more than the copy.
      text.text.fill(' ');
      char* const to = text.text.data() + text.text.size() - total;
      for (std::size_t k = 0; k < total; ++k) to[k] = s[v.first_digit + k];
    }
    return true;
  } else {
    double magnitude = 0;
    if (!textio::detail::exact_quotient(v.digits, v.decimals, magnitude)) return false;
    record.*real_members[index] = v.negative ? -magnitude : magnitude;
    record.digits[index] = textio::carry_digits(v.digits, v.integer_digits, v.decimals, v.negative);
    return true;
  }
}

/// Marks the water level missing: the line gave five values.
inline void five_values(data_record& record) {
  record.watlev = missing;
  record.digits[value_index::watlev].carried = false;
}

inline bool is_blank(char c) { return c == ' ' || c == '\t'; }

/// The position of the first character at or after `i` that is not a digit.
inline std::size_t skip_digits(const char* s, std::size_t i) {
  while (static_cast<unsigned char>(s[i]) - unsigned{'0'} <= 9) ++i;
  return i;
}

/// What `walk_item` found.
enum class walked { value, end, refused };

/// Reads the value from `i` on (blanks skipped first) into the item `index` of `record` as
/// read_plain_list reads it, `i` then after it; `end` when the line ends before a value. The
/// `size` characters at `s` are followed by a NUL, which ends every scan of digits or blanks:
/// no character needs a look at the bound too.
template <std::size_t index>
walked walk_item(const char* s, std::size_t& i, std::size_t size, data_record& record) {
  while (is_blank(s[i])) ++i;
  if (i == size) return walked::end;
  plain_value v;
  v.negative = s[i] == '-';
  if (v.negative) ++i;
  v.first_digit = i;
  std::uint64_t digits = 0;
  for (;; ++i) {
    const std::uint64_t digit = std::uint64_t{static_cast<unsigned char>(s[i])} - '0';
    if (digit > 9) break;
    digits = digits * 10 + digit;
  }
  v.integer_digits = i - v.first_digit;
  v.has_point = s[i] == '.';
  v.decimals = 0;
  if (v.has_point) {
    const std::size_t fraction = ++i;
    for (;; ++i) {
      const std::uint64_t digit = std::uint64_t{static_cast<unsigned char>(s[i])} - '0';
      if (digit > 9) break;
      digits = digits * 10 + digit;
    }
    v.decimals = i - fraction;
  }
  v.digits = digits;
  // A value ends at a blank or the end (a NUL inside the line is neither); anything else is for
  // the general path.
  if ((!is_blank(s[i]) && i != size) || !store_value<index>(s, v, record)) return walked::refused;
  if (i != size) ++i;  // past the blank that ended it
  return walked::value;
}

/// The longest line read by the scan; longer ones, which data files hardly have, take the
/// general path.
constexpr std::size_t longest_scanned = 255;

}  // namespace

bool parse_plain_line(std::string_view line, data_record& record) {
  if (line.size() > longest_scanned) return false;
  // A copy with a NUL after it, which no scan goes past.
  std::array<char, longest_scanned + 1> copy;
  std::memcpy(copy.data(), line.data(), line.size());
  copy[line.size()] = '\0';
  const char* const s = copy.data();
  const std::size_t size = line.size();
  std::size_t i = 0;  // where the value list starts
  if (record.date.starts(line)) {
    // The date of the line before, as hourly data mostly have.
    i = record.date.size();
  } else {
    // The date: 1 to 9 digits, a slash, 1 to 9 digits, a slash, 4 digits.
    const std::size_t first = skip_digits(s, 0);
    if (first == 0 || first > 9 || s[first] != '/') return false;
    const std::size_t second = skip_digits(s, first + 1);
    if (second == first + 1 || second - first > 10 || s[second] != '/') return false;
    i = second + 5;
    if (i > size || skip_digits(s, second + 1) < i) return false;
    store_date(s, first, second, record);
  }

  // The values, each read in one pass over its characters; each item's own code, so that what
  // its kind decides is decided once, here.
  if (walk_item<value_index::hour>(s, i, size, record) != walked::value ||
      walk_item<value_index::hs>(s, i, size, record) != walked::value ||
      walk_item<value_index::tm>(s, i, size, record) != walked::value ||
      walk_item<value_index::dir>(s, i, size, record) != walked::value ||
      walk_item<value_index::tp>(s, i, size, record) != walked::value) {
    return false;
  }
  switch (walk_item<value_index::watlev>(s, i, size, record)) {
    case walked::value:
      return true;
    case walked::end:
      five_values(record);
      return true;
    case walked::refused:
      break;
  }
  return false;
}

}  // namespace convert
