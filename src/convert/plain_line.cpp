#include "convert/plain_line.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

#if defined(__SSE2__)
// The vector scan classifies the characters first, then reads the values from the masks.

/// Characters classified by one scan, one bit each in a 64-bit mask: data lines are 30 to 40
/// characters long, and a longer line still takes this path when its values end in them.
constexpr std::size_t scanned = 64;

/// The classes of the first `scanned` characters of a line, bit i for character i; bits beyond
/// the line are clear.
struct line_masks {
  std::uint64_t blank = 0;  // blank or tab: what separates values in read_plain_list
  std::uint64_t digit = 0;
  std::uint64_t point = 0;
  std::uint64_t minus = 0;
  std::uint64_t slash = 0;
};

/// The bits below bit `count`, all 64 for 64.
constexpr std::uint64_t below(std::size_t count) {
  return count >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
}

/// Appends the digits `s[from, to)` to `value`; unsigned throughout, so no widening per digit.
inline std::uint64_t append_digits(const char* s, std::size_t from, std::size_t to,
                                   std::uint64_t value) {
  for (; from < to; ++from)
    value = value * 10 + (std::uint64_t{static_cast<unsigned char>(s[from])} - '0');
  return value;
}

/// Clears the lowest `count` set bits of `bits`.
constexpr std::uint64_t without_lowest(std::uint64_t bits, int count) {
  for (int i = 0; i < count; ++i) bits &= bits - 1;
  return bits;
}

/// Reads the next value, whose start and end (the first bits of `starts` and `ends`) are taken
/// from them; its characters are known to be digits, points and a leading minus. False when it
/// has no digit, more than 19, or two points.
inline bool next_value(const char* s, std::uint64_t points, std::uint64_t& starts,
                       std::uint64_t& ends, plain_value& v) {
  const auto start = static_cast<std::size_t>(std::countr_zero(starts));
  const auto end = static_cast<std::size_t>(std::countr_zero(ends));
  starts &= starts - 1;
  ends &= ends - 1;
  // Points from the value's start on: the first inside it is its point, a second one refuses it.
  const std::uint64_t later_points = points >> start;
  const std::size_t point = start + static_cast<std::size_t>(std::countr_zero(later_points));
  const std::uint64_t beyond = later_points & (later_points - 1);
  if (start + static_cast<std::size_t>(std::countr_zero(beyond)) < end) return false;
  v.negative = s[start] == '-';
  v.first_digit = start + (v.negative ? 1 : 0);
  v.has_point = point < end;
  const std::size_t integer_end = v.has_point ? point : end;
  v.integer_digits = integer_end - v.first_digit;
  v.decimals = v.has_point ? end - point - 1 : 0;
  const std::size_t total = v.integer_digits + v.decimals;
  if (total == 0 || total > textio::detail::uint64_digits) return false;
  v.digits = append_digits(s, v.first_digit, integer_end, 0);
  if (v.has_point) v.digits = append_digits(s, point + 1, end, v.digits);
  return true;
}

/// Reads the line `s` (`size` characters, the first `classified` of them in `m`) once its
/// characters are classified: the part both scans share.
bool decode(const char* s, std::size_t size, std::size_t classified, const line_masks& m,
            data_record& record) {
  // The line goes on past the characters classified: a value reaching their end may go on too.
  const bool more = size > classified;

  // The date: digits, a slash, digits, a slash, four digits. The first two slashes are where
  // the general path cuts the fields, and it reads fields of 1 to 9 digits as their value.
  const auto first = static_cast<std::size_t>(std::countr_zero(m.slash));
  const std::uint64_t later = m.slash & (m.slash - 1);
  const auto second = static_cast<std::size_t>(std::countr_zero(later));  // 64 when none
  const std::size_t day_length = second - first - 1;
  const std::size_t date_length = second + 5;
  if (first == 0 || first > 9 || day_length == 0 || day_length > 9 || date_length > classified) {
    return false;
  }
  const std::uint64_t date_digits =
      below(first) | below(day_length) << (first + 1) | std::uint64_t{0xf} << (second + 1);
  if ((m.digit & date_digits) != date_digits) return false;

  // The values: runs of characters that are not blanks, from the end of the year on. A run that
  // reaches the last bit has no end bit; such long lines are left to the general path.
  const std::uint64_t in_values = ~m.blank & below(classified) & ~below(date_length);
  if ((in_values >> 63) != 0) return false;
  std::uint64_t starts = in_values & ~(in_values << 1);
  std::uint64_t ends = ~in_values & (in_values << 1);
  // Only the first six values are read; with fewer, the rest of the line must be seen.
  const std::uint64_t sixth_end = without_lowest(ends, 5);
  const bool six = sixth_end != 0;
  if (!six && (more || without_lowest(starts, 4) == 0)) return false;
  const std::uint64_t read =
      in_values &
      (six ? below(static_cast<std::size_t>(std::countr_zero(sixth_end))) : ~std::uint64_t{0});
  // Each value of digits and points, a minus only at its start, as read_plain_list takes them.
  if ((read & ~(m.digit | m.point | m.minus)) != 0 || (read & m.minus & ~starts) != 0) {
    return false;
  }

  const std::string_view date(s, date_length);
  if (!record.date.holds(date)) {
    // Nothing can fail in the date from here on, but a date too long to keep must leave none.
    record.date.clear();
    record.month = static_cast<std::int32_t>(append_digits(s, 0, first, 0));
    record.day = static_cast<std::int32_t>(append_digits(s, first + 1, second, 0));
    record.year = static_cast<std::int32_t>(append_digits(s, second + 1, date_length, 0));
    record.date.keep(date);
  }

  plain_value v;
  if (!next_value(s, m.point, starts, ends, v) || !integer_value(v, record.hour)) return false;
  if (!next_value(s, m.point, starts, ends, v) ||
      !real_value(v, record.hs, record.digits[value_index::hs])) {
    return false;
  }
  if (!next_value(s, m.point, starts, ends, v) ||
      !real_value(v, record.tm, record.digits[value_index::tm])) {
    return false;
  }
  if (!next_value(s, m.point, starts, ends, v) || !integer_value(v, record.dir)) return false;
  carry_direction(s, v, record.dir_text);
  if (!next_value(s, m.point, starts, ends, v) ||
      !real_value(v, record.tp, record.digits[value_index::tp])) {
    return false;
  }
  if (!six) {
    record.watlev = missing;
    record.digits[value_index::watlev].carried = false;
    return true;
  }
  return next_value(s, m.point, starts, ends, v) &&
         real_value(v, record.watlev, record.digits[value_index::watlev]);
}

#endif

}  // namespace

namespace detail {

bool parse_plain_line_scalar(std::string_view line, data_record& record) {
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

#if defined(__SSE2__)
namespace {

/// Adds the classes of the 16 characters at `s + at` to `m` as bits `at` on, without the first
/// `drop` of them.
inline void classify_block(const char* s, std::size_t at, std::size_t drop, line_masks& m) {
  const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + at));
  const auto add = [&](std::uint64_t& mask, __m128i bytes) {
    const auto bits = static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(bytes)));
    mask |= (bits >> drop) << (at + drop);
  };
  add(m.blank,
      _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(x, _mm_set1_epi8('\t'))));
  // A digit is a byte whose distance above '0', taken unsigned, is at most 9.
  const __m128i above_zero = _mm_sub_epi8(x, _mm_set1_epi8('0'));
  add(m.digit, _mm_cmpeq_epi8(_mm_min_epu8(above_zero, _mm_set1_epi8(9)), above_zero));
  add(m.point, _mm_cmpeq_epi8(x, _mm_set1_epi8('.')));
  add(m.minus, _mm_cmpeq_epi8(x, _mm_set1_epi8('-')));
  add(m.slash, _mm_cmpeq_epi8(x, _mm_set1_epi8('/')));
}

}  // namespace

bool parse_plain_line_sse2(std::string_view line, data_record& record) {
  const std::size_t classified = std::min(line.size(), scanned);
  if (classified < 16) return false;
  line_masks m;
  std::size_t at = 0;
  for (; at + 16 <= classified; at += 16) classify_block(line.data(), at, 0, m);
  if (at < classified) {
    const std::size_t start = classified - 16;
    classify_block(line.data(), start, at - start, m);
  }
  return decode(line.data(), line.size(), classified, m, record);
}
#endif

}  // namespace detail
}  // namespace convert
