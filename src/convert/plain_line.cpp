#include "convert/plain_line.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "textio/decimal.h"
#include "textio/plain_list.h"

namespace convert {
namespace {
/// A value of the list as read_plain_list reads it: (-1)^negative * digits / 10^decimals.
struct plain_value {
  std::uint64_t digits = 0;
  std::size_t first_digit = 0;  // where the digits start in the line
  std::size_t integer_digits = 0;
  std::size_t decimals = 0;
  bool negative = false;
  bool has_point = false;
};

/// Sets `target` to the integer `v`; false when it has a point or is too large.
inline bool integer_value(const plain_value& v, std::int32_t& target) {
  if (v.has_point || v.digits > textio::detail::integer_limit) return false;
  const auto magnitude = static_cast<std::int32_t>(v.digits);
  target = v.negative ? -magnitude : magnitude;
  return true;
}

/// Sets `target` and `digits` to the real `v`; false when it has no exact quotient.
inline bool real_value(const plain_value& v, double& target, textio::carried_decimal& digits) {
  double magnitude = 0;
  if (!textio::detail::exact_quotient(v.digits, v.decimals, magnitude)) return false;
  target = v.negative ? -magnitude : magnitude;
  digits = textio::carry_digits(v.digits, v.integer_digits, v.decimals, v.negative);
  return true;
}

/// Keeps the text of the direction `v`, read from `s`, when it is digits only without a leading
/// zero: at most 10 digits, as its value is at most 2147483647. "-0" and "007" are written from
/// the value, as they always were.
inline void carry_direction(const char* s, const plain_value& v, carried_integer& text) {
  const std::size_t digits = v.integer_digits;
  text.carried = !v.negative && (digits == 1 || s[v.first_digit] != '0');
  if (text.carried) {
    text.text.fill(' ');
    std::memcpy(text.text.data() + text.text.size() - digits, s + v.first_digit, digits);
  }
}

// The scalar scan walks the line once, character by character.

inline bool is_blank(char c) { return c == ' ' || c == '\t'; }

/// Takes 1 to 9 digits from `p` on, followed by a slash, into `value`.
inline bool date_field(const char*& p, const char* end, std::int32_t& value) {
  const char* const start = p;
  std::uint32_t digits = 0;
  for (; p != end; ++p) {
    const auto digit = static_cast<std::uint32_t>(static_cast<unsigned char>(*p)) - '0';
    if (digit > 9) break;
    digits = digits * 10 + digit;
  }
  const auto length = p - start;
  if (length == 0 || length > 9 || p == end || *p != '/') return false;
  ++p;
  value = static_cast<std::int32_t>(digits);
  return true;
}

/// What `walk_value` found.
enum class walked { value, end, refused };

/// Reads the value at `p` (blanks skipped first) as read_plain_list reads it, up to the blank
/// or the end after it.
inline walked walk_value(const char* s, const char*& p, const char* end, plain_value& v) {
  while (p != end && is_blank(*p)) ++p;
  if (p == end) return walked::end;
  v.negative = *p == '-';
  if (v.negative) ++p;
  v.first_digit = static_cast<std::size_t>(p - s);
  std::uint64_t digits = 0;
  const char* const integer_start = p;
  for (; p != end; ++p) {
    const std::uint64_t digit = std::uint64_t{static_cast<unsigned char>(*p)} - '0';
    if (digit > 9) break;
    digits = digits * 10 + digit;
  }
  v.integer_digits = static_cast<std::size_t>(p - integer_start);
  v.has_point = p != end && *p == '.';
  v.decimals = 0;
  if (v.has_point) {
    const char* const fraction_start = ++p;
    for (; p != end; ++p) {
      const std::uint64_t digit = std::uint64_t{static_cast<unsigned char>(*p)} - '0';
      if (digit > 9) break;
      digits = digits * 10 + digit;
    }
    v.decimals = static_cast<std::size_t>(p - fraction_start);
  }
  v.digits = digits;
  const std::size_t total = v.integer_digits + v.decimals;
  if (total == 0 || total > textio::detail::uint64_digits || (p != end && !is_blank(*p))) {
    return walked::refused;
  }
  return walked::value;
}

}  // namespace

bool parse_plain_line(std::string_view line, data_record& record) {
  const char* const s = line.data();
  const char* const end = s + line.size();
  const char* p = s;
  std::int32_t month = 0;
  std::int32_t day = 0;
  if (!date_field(p, end, month) || !date_field(p, end, day) || end - p < 4) return false;
  std::uint32_t year = 0;
  for (int i = 0; i < 4; ++i, ++p) {
    const auto digit = static_cast<std::uint32_t>(static_cast<unsigned char>(*p)) - '0';
    if (digit > 9) return false;
    year = year * 10 + digit;
  }
  const std::string_view date(s, static_cast<std::size_t>(p - s));
  if (!record.date.holds(date)) {
    record.date.clear();
    record.month = month;
    record.day = day;
    record.year = static_cast<std::int32_t>(year);
    record.date.keep(date);
  }

  plain_value v;
  if (walk_value(s, p, end, v) != walked::value || !integer_value(v, record.hour)) return false;
  if (walk_value(s, p, end, v) != walked::value ||
      !real_value(v, record.hs, record.digits[value_index::hs])) {
    return false;
  }
  if (walk_value(s, p, end, v) != walked::value ||
      !real_value(v, record.tm, record.digits[value_index::tm])) {
    return false;
  }
  if (walk_value(s, p, end, v) != walked::value || !integer_value(v, record.dir)) return false;
  carry_direction(s, v, record.dir_text);
  if (walk_value(s, p, end, v) != walked::value ||
      !real_value(v, record.tp, record.digits[value_index::tp])) {
    return false;
  }
  switch (walk_value(s, p, end, v)) {
    case walked::end:
      record.watlev = missing;
      record.digits[value_index::watlev].carried = false;
      return true;
    case walked::value:
      return real_value(v, record.watlev, record.digits[value_index::watlev]);
    case walked::refused:
      break;
  }
  return false;
}

}  // namespace convert
