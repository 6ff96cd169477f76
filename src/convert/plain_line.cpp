#include "convert/plain_line.h"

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
  record.date.keep(date);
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
      text.text.fill(' ');
      std::memcpy(text.text.data() + text.text.size() - total, s + v.first_digit, total);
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

/// The position of the first character at or after `i` that is not a digit, or `size`.
inline std::size_t skip_digits(const char* s, std::size_t i, std::size_t size) {
  while (i < size && static_cast<unsigned char>(s[i]) - unsigned{'0'} <= 9) ++i;
  return i;
}

/// What `walk_item` found.
enum class walked { value, end, refused };

/// Reads the value from `i` on (blanks skipped first) into the item `index` of `record` as
/// read_plain_list reads it, `i` then after it; `end` when the line ends before a value.
template <std::size_t index>
walked walk_item(const char* s, std::size_t& i, std::size_t size, data_record& record) {
  while (i < size && is_blank(s[i])) ++i;
  if (i == size) return walked::end;
  plain_value v;
  v.negative = s[i] == '-';
  if (v.negative) ++i;
  v.first_digit = i;
  std::uint64_t digits = 0;
  for (; i < size; ++i) {
    const std::uint64_t digit = std::uint64_t{static_cast<unsigned char>(s[i])} - '0';
    if (digit > 9) break;
    digits = digits * 10 + digit;
  }
  v.integer_digits = i - v.first_digit;
  v.has_point = i < size && s[i] == '.';
  v.decimals = 0;
  if (v.has_point) {
    const std::size_t fraction = ++i;
    for (; i < size; ++i) {
      const std::uint64_t digit = std::uint64_t{static_cast<unsigned char>(s[i])} - '0';
      if (digit > 9) break;
      digits = digits * 10 + digit;
    }
    v.decimals = i - fraction;
  }
  v.digits = digits;
  // A value ends at a blank or the end; anything else is for the general path.
  if ((i < size && !is_blank(s[i])) || !store_value<index>(s, v, record)) return walked::refused;
  return walked::value;
}

}  // namespace

namespace detail {

bool parse_plain_line_scalar(std::string_view line, data_record& record) {
  const char* const s = line.data();
  const std::size_t size = line.size();
  // The date: 1 to 9 digits, a slash, 1 to 9 digits, a slash, 4 digits.
  const std::size_t first = skip_digits(s, 0, size);
  if (first == 0 || first > 9 || first == size || s[first] != '/') return false;
  const std::size_t second = skip_digits(s, first + 1, size);
  if (second == first + 1 || second - first > 10 || second == size || s[second] != '/') {
    return false;
  }
  const std::size_t date_end = second + 5;
  if (date_end > size || skip_digits(s, second + 1, date_end) != date_end) return false;
  store_date(s, first, second, record);

  // The values, each read in one pass over its characters; each item's own code, so that what
  // its kind decides is decided once, here.
  std::size_t i = date_end;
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

#if defined(__SSE2__)

/// The lowest `count` bits, all 64 for 64.
constexpr std::uint64_t below(std::size_t count) {
  return count >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
}

namespace {

/// Where the values not yet read start and end, and their points, one bit per character.
struct value_masks {
  std::uint64_t starts;
  std::uint64_t ends;
  std::uint64_t points;  // at most one per value
};

/// Reads the next value of `masks` into the item `index` of `record` as read_plain_list reads
/// it; false when there is none or it is no value read_plain_list takes for the item.
template <std::size_t index>
bool take_item(const char* s, value_masks& masks, data_record& record) {
  if (masks.starts == 0) return false;
  const auto start = static_cast<std::size_t>(std::countr_zero(masks.starts));
  const auto end = static_cast<std::size_t>(std::countr_zero(masks.ends));
  masks.starts &= masks.starts - 1;
  masks.ends &= masks.ends - 1;
  plain_value v;
  v.negative = s[start] == '-';
  v.first_digit = start + (v.negative ? 1 : 0);
  const auto point_at = static_cast<std::size_t>(std::countr_zero(masks.points));
  v.has_point = point_at < end;
  const std::size_t integer_end = v.has_point ? point_at : end;
  v.integer_digits = integer_end - v.first_digit;
  v.decimals = 0;
  v.digits = append_digits(s, v.first_digit, integer_end, 0);
  if (v.has_point) {
    masks.points &= masks.points - 1;
    v.decimals = end - point_at - 1;
    v.digits = append_digits(s, point_at + 1, end, v.digits);
  }
  return store_value<index>(s, v, record);
}

}  // namespace

bool parse_plain_line_sse2(std::string_view line, data_record& record) {
  const char* const s = line.data();
  const std::size_t size = line.size();
  // One bit per character in 64-bit masks: a longer line, rare, is read by the scalar scan, and
  // so is a shorter one than a block, which holds no date and five values anyway.
  if (size > 64 || size < 16) return parse_plain_line_scalar(line, record);

  std::uint64_t blank = 0;
  std::uint64_t other = 0;  // neither blank, digit, point, minus nor slash
  std::uint64_t point = 0;
  std::uint64_t minus = 0;
  std::uint64_t slash = 0;
  // Blocks of 16 characters; the last one ends with the line and only its new characters count,
  // so that nothing past the line is read.
  const auto classify = [&](std::size_t at, std::size_t drop) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + at));
    const __m128i is_blank =
        _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(x, _mm_set1_epi8('\t')));
    const __m128i is_point = _mm_cmpeq_epi8(x, _mm_set1_epi8('.'));
    const __m128i is_minus = _mm_cmpeq_epi8(x, _mm_set1_epi8('-'));
    const __m128i is_slash = _mm_cmpeq_epi8(x, _mm_set1_epi8('/'));
    // A digit is a byte at most 9 above '0', taken unsigned.
    const __m128i above_zero = _mm_sub_epi8(x, _mm_set1_epi8('0'));
    const __m128i is_digit = _mm_cmpeq_epi8(_mm_min_epu8(above_zero, _mm_set1_epi8(9)), above_zero);
    const __m128i known = _mm_or_si128(_mm_or_si128(is_blank, is_digit),
                                       _mm_or_si128(_mm_or_si128(is_point, is_minus), is_slash));
    const auto bits = [&](__m128i m) {
      const auto b = static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(m)));
      return (b >> drop) << (at + drop);
    };
    blank |= bits(is_blank);
    other |= bits(known) ^ (below(16 - drop) << (at + drop));
    point |= bits(is_point);
    minus |= bits(is_minus);
    slash |= bits(is_slash);
  };
  std::size_t at = 0;
  for (; at + 16 <= size; at += 16) classify(at, 0);
  if (at < size) classify(size - 16, at - (size - 16));

  // The date: the first two slashes, digits before, between and for 4 characters after them.
  const auto first = static_cast<std::size_t>(std::countr_zero(slash));
  const std::uint64_t later_slashes = slash & (slash - 1);
  const auto second = static_cast<std::size_t>(std::countr_zero(later_slashes));  // 64: none
  const std::size_t date_end = second + 5;
  if (first == 0 || first > 9 || second - first - 1 - 1 > 8 || date_end > size) return false;
  const std::uint64_t not_digit = blank | other | point | minus | slash;
  if ((not_digit & below(date_end) & ~(std::uint64_t{1} << first | std::uint64_t{1} << second)) !=
      0) {
    return false;
  }

  // The values: runs of characters that are not blanks, from the end of the year on, each of
  // digits, at most one point, and a minus only at its start. A run ends at the bit after it,
  // which a run reaching the 64th character has not: the scalar scan reads such a line.
  const std::uint64_t in_values = ~blank & below(size) & ~below(date_end);
  if ((in_values >> 63) != 0) return parse_plain_line_scalar(line, record);
  std::uint64_t starts = in_values & ~(in_values << 1);
  std::uint64_t ends = ~in_values & (in_values << 1);
  // Only the first six values are read: the characters after the sixth do not matter.
  std::uint64_t sixth_on = ends;
  for (int i = 0; i < 5; ++i) sixth_on &= sixth_on - 1;
  const std::uint64_t read =
      in_values & (sixth_on != 0 ? below(static_cast<std::size_t>(std::countr_zero(sixth_on)))
                                 : ~std::uint64_t{0});
  const std::uint64_t points = point & read;
  // Adding a run's points to the run clears it from its first point on, so a second point of
  // the same run stays set; the carry out of a run lands on the blank after it.
  if ((read & (other | slash)) != 0 || (minus & read & ~starts) != 0 ||
      ((read + points) & points) != 0) {
    return false;
  }

  value_masks masks{starts, ends, points};
  if (!take_item<value_index::hour>(s, masks, record) ||
      !take_item<value_index::hs>(s, masks, record) ||
      !take_item<value_index::tm>(s, masks, record) ||
      !take_item<value_index::dir>(s, masks, record) ||
      !take_item<value_index::tp>(s, masks, record)) {
    return false;
  }
  if (masks.starts == 0) {
    five_values(record);
    return true;
  }
  return take_item<value_index::watlev>(s, masks, record);
}

#endif

}  // namespace detail
}  // namespace convert
