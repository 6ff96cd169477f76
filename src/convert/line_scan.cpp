// SPDX-License-Identifier: Apache-2.0
#include "convert/line_scan.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "convert/carried_digits.h"
#include "convert/field_memo.h"
#include "convert/value_memo.h"

#if defined(__SSE2__) && !defined(ZAD2VORNE_PORTABLE_SCAN)
#include <emmintrin.h>
#endif

namespace convert {
namespace {

using text_word = value_memo::text_word;

/// The blanks and tabs among the 16 characters at `p`, a bit for each: compared 16 at a time
/// where SSE2 is at hand, else 8 at a time in a word.
[[gnu::always_inline]] inline std::uint64_t blank_bits(const char* p) {
#if defined(__SSE2__) && !defined(ZAD2VORNE_PORTABLE_SCAN)
  const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i blank =
      _mm_or_si128(_mm_cmpeq_epi8(c, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(c, _mm_set1_epi8('\t')));
  return static_cast<std::uint16_t>(_mm_movemask_epi8(blank));
#else
  const auto eight = [](const char* q) {
    std::uint64_t w;
    std::memcpy(&w, q, sizeof w);
    // A byte of x is zero exactly when the high bit of its byte of zero_bytes(x) is set.
    const auto zero_bytes = [](std::uint64_t x) {
      constexpr std::uint64_t low7 = 0x7F7F7F7F7F7F7F7Fu;
      return ~(((x & low7) + low7) | x | low7);
    };
    const std::uint64_t high =
        zero_bytes(w ^ 0x2020202020202020u) | zero_bytes(w ^ 0x0909090909090909u);
    // The 8 high bits, byte k's in bit k.
    return ((high >> 7) * 0x0102040810204080u) >> 56;
  };
  return eight(p) | (eight(p + 8) << 8);
#endif
}

/// The `n` lowest bits, 1 <= n <= 64.
inline std::uint64_t low_bits(std::size_t n) { return ~std::uint64_t{0} >> (64 - n); }

/// The number of the lowest set bit of `bits`, which must have one: a plain bit scan, without
/// the test for none that std::countr_zero adds.
inline std::size_t lowest_bit(std::uint64_t bits) {
  return static_cast<std::size_t>(__builtin_ctzll(bits));
}

/// For a text of k characters, k = 1 to 8: the bytes of its word that hold them (the last k)
/// and the blanks that fill the others.
struct text_masks {
  std::uint64_t kept;
  std::uint64_t blanks;
};
constexpr std::array<text_masks, 9> text_masks_of = [] {
  std::array<text_masks, 9> masks{};
  for (std::size_t k = 1; k <= 8; ++k) {
    const std::uint64_t kept = ~std::uint64_t{0} << (8 * (8 - k));
    masks[k] = {kept, value_memo::empty & ~kept};
  }
  return masks;
}();

/// The runs of non-blanks of a line after its date, taken one after another.
struct tokens {
  const char* line;
  std::uint64_t starts;  ///< the first character of each run not taken
  std::uint64_t ends;    ///< the last character of each run not taken

  /// True while a run is left.
  bool more() const { return starts != 0; }

  /// Takes the next run into `text`, the word of its characters: false when there is none or it
  /// is longer than 8 characters. A run ends 10 characters into the line or later (after a date
  /// of 8 at least and a blank), so the 8 characters that end it lie in the line.
  [[gnu::always_inline]] bool take(text_word& text) {
    std::size_t at;
    std::size_t length;
    return take(text, at, length);
  }
  /// Takes the next run as `take(text)` does, with where its word starts in the line and its
  /// length.
  [[gnu::always_inline]] bool take(text_word& text, std::size_t& at, std::size_t& length) {
    if (starts == 0) return false;
    // A run ends where one starts: both have a bit.
    const std::size_t start = lowest_bit(starts);
    const std::size_t end = lowest_bit(ends) + 1;
    starts &= starts - 1;
    ends &= ends - 1;
    length = end - start;
    if (length > 8) return false;
    at = end - 8;
    text = word_at(line, at, length);
    return true;
  }
  /// The word of the run of `length` characters whose word starts at `at` in `line`.
  [[gnu::always_inline]] static text_word word_at(const char* line, std::size_t at,
                                                  std::size_t length) {
    text_word word;
    std::memcpy(&word, line + at, sizeof word);
    return (word & text_masks_of[length].kept) | text_masks_of[length].blanks;
  }
};

using line_form = plain_converter::line_form;

/// The runs of a line whose form is known: five or six of them, as only a line converted keeps
/// its form, so the first five need no count; a sixth is taken only after `more`.
struct form_runs {
  const char* line;
  const line_form& form;
  std::size_t next = 0;
  bool more() const { return form.count > 5; }
  [[gnu::always_inline]] bool take(text_word& text) {
    text_word word;
    std::memcpy(&word, line + form.at[next], sizeof word);
    text = (word & form.kept[next]) | form.blanks[next];
    ++next;
    return true;
  }
};

/// The runs of a line whose form is not known, kept into `form` as they are taken.
struct recording_runs {
  tokens& runs;
  line_form& form;
  std::size_t next = 0;
  bool more() const { return runs.more(); }
  [[gnu::always_inline]] bool take(text_word& text) {
    std::size_t at;
    std::size_t length;
    if (!runs.take(text, at, length)) return false;
    form.at[next] = static_cast<std::uint8_t>(at);
    form.kept[next] = text_masks_of[length].kept;
    form.blanks[next] = text_masks_of[length].blanks;
    ++next;
    return true;
  }
};

/// Reads the next value of `line` as an integer item (hour or direction) into `value`, and
/// `digits` for a direction, from the memo when it knows the text.
template <bool direction>
[[gnu::always_inline]] inline bool read_integer(tokens& line, value_memo& memo, std::int32_t& value,
                                                carried_integer& digits) {
  text_word text;
  if (!line.take(text)) return false;
  value_memo::integer_entry& entry = memo.integer(text);
  if (entry.text != text && !learn_integer(text, entry)) [[unlikely]]
    return false;
  value = entry.value;
  if constexpr (direction) digits = entry.digits;
  return true;
}

/// Reads the next value of `line` as a real item into `value` and `digits`, from the memo when
/// it knows the text.
[[gnu::always_inline]] inline bool read_real(tokens& line, value_memo& memo, double& value,
                                             carried_decimal& digits) {
  text_word text;
  if (!line.take(text)) return false;
  value_memo::real_entry& entry = memo.real(text);
  if (entry.text != text && !learn_real(text, entry)) [[unlikely]]
    return false;
  value = entry.value;
  digits = entry.digits;
  return true;
}

/// Writes at `to` the field of the next value of `line` as a real item: as a water level shifted
/// by the offset of bits `conv` when `level`, else as hs, tm or tp.
template <bool level, typename Runs>
[[gnu::always_inline]] inline bool write_real(Runs& line, field_memo& memo, std::uint64_t conv,
                                              value_end& to) {
  text_word text;
  if (!line.take(text)) return false;
  const field_memo::real_entry* const entry = memo.real(text, conv, level);
  if (entry == nullptr) return false;
  to = level ? entry->level : entry->value;
  return true;
}

/// Reads the date, the characters before the first blank (`filled` marks the others): 1 to 9
/// digits, a slash, 1 to 9 digits, a slash and 4 digits. Returns its length, 0 when it is no such
/// date; sets the date fields of `read` unless the date kept is these characters.
std::size_t read_date(const char* s, std::uint64_t filled, data_line& read) {
  const auto end = static_cast<std::size_t>(std::countr_zero(~filled));
  std::uint32_t fields[3] = {0, 0, 0};
  std::size_t field = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < end; ++i) {
    if (s[i] == '/') {
      if (field == 2 || i == start || i - start > 9) return 0;
      ++field;
      start = i + 1;
      continue;
    }
    const std::uint32_t digit = static_cast<std::uint32_t>(static_cast<unsigned char>(s[i])) - '0';
    if (digit > 9) return 0;
    fields[field] = fields[field] * 10 + digit;
  }
  if (field != 2 || end - start != 4) return 0;
  const std::string_view date(s, end);
  if (read.date.holds(date)) return end;
  read.date.clear();
  read.values.month = static_cast<std::int32_t>(fields[0]);
  read.values.day = static_cast<std::int32_t>(fields[1]);
  read.values.year = static_cast<std::int32_t>(fields[2]);
  read.date.keep(date, true);
  return end;
}

/// Starts the scan of the plain line `line`: finds its blanks and reads its date into `read`,
/// `t` then holding the runs of its value list. False when the line is not of the shape the scan
/// takes (`scan_plain_line`).
[[gnu::always_inline]] inline bool open_line(std::string_view line, data_line& read, tokens& t,
                                             std::uint64_t& filled_values) {
  // The words of the texts hold the first character in their lowest byte.
  if constexpr (std::endian::native != std::endian::little) return false;
  const std::size_t size = line.size();
  if (size < 16 || size > 64) return false;
  const char* const s = line.data();
  std::uint64_t blanks = 0;
  std::size_t at = 0;
  for (; at + 16 <= size; at += 16) blanks |= blank_bits(s + at) << at;
  // The last characters as the 16 that end the line: the bits they share with the block before
  // are the same.
  if (at < size) blanks |= blank_bits(s + size - 16) << (size - 16);
  const std::uint64_t filled = ~blanks & low_bits(size);

  // The date ends at a blank: after the date of the line before, as hourly data mostly have.
  const std::size_t date = read.date.starts(line) ? read.date.size() : read_date(s, filled, read);
  if (date == 0 || ((blanks >> date) & 1) == 0) return false;

  const std::uint64_t values = filled & (~std::uint64_t{0} << date);
  t = {s, values & ~(values << 1), values & ~(values >> 1)};
  filled_values = values;
  return true;
}

}  // namespace

bool scan_plain_line(std::string_view line, data_line& read) {
  value_memo* const memo = read.memo;
  tokens t;
  std::uint64_t values = 0;
  if (memo == nullptr || !open_line(line, read, t, values)) return false;
  data_record& r = read.values;
  carried_digits& d = read.digits;
  if (!read_integer<false>(t, *memo, r.hour, d.dir) ||
      !read_real(t, *memo, r.hs, d.reals[value_index::hs]) ||
      !read_real(t, *memo, r.tm, d.reals[value_index::tm]) ||
      !read_integer<true>(t, *memo, r.dir, d.dir) ||
      !read_real(t, *memo, r.tp, d.reals[value_index::tp])) {
    return false;
  }
  if (t.starts == 0) {  // five values: the water level is missing
    r.watlev = missing;
    d.reals[value_index::watlev].carried = false;
    return true;
  }
  return read_real(t, *memo, r.watlev, d.reals[value_index::watlev]);
}

namespace {

/// Writes the fields of the values `t` takes into `ends` and the cleaned hour into `read`, as
/// `plain_converter::convert` does: false at a run that is no value of its item.
template <typename Runs>
[[gnu::always_inline]] inline bool convert_runs(Runs& t, double conv, data_line& read,
                                                field_memo& memo, std::span<value_end, 5> ends) {
  const std::uint64_t conv_bits = std::bit_cast<std::uint64_t>(conv);
  text_word text;
  // Each entry is used before the next is looked up, which may take its slot.
  if (!t.take(text)) return false;
  const field_memo::integer_entry* const hour = memo.integer(text);
  if (hour == nullptr) return false;
  read.values.hour = hour->hour;
  if (!write_real<false>(t, memo, conv_bits, ends[0]) ||
      !write_real<false>(t, memo, conv_bits, ends[2]) || !t.take(text)) {
    return false;
  }
  const field_memo::integer_entry* const dir = memo.integer(text);
  if (dir == nullptr) return false;
  ends[1] = dir->dir;
  if (!write_real<false>(t, memo, conv_bits, ends[3])) return false;
  if (!t.more()) {  // five values: the water level is missing
    ends[4] = memo.missing_level();
    return true;
  }
  return write_real<true>(t, memo, conv_bits, ends[4]);
}

}  // namespace

plain_converter::plain_converter() = default;

bool plain_converter::convert(std::string_view line, double conv, data_line& read,
                              std::span<value_end, 5> ends) {
  tokens t;
  std::uint64_t values = 0;
  if (!open_line(line, read, t, values)) return false;
  // The values where those of the line before were, when its blanks are; else found again, and
  // their places kept once the line is converted.
  if (values == form_.values) [[likely]] {
    form_runs runs{line.data(), form_};
    return convert_runs(runs, conv, read, memo_, ends);
  }
  // No form is kept until the line is converted; the places are written over as the runs are
  // taken.
  form_.values = line_form::none;
  recording_runs runs{t, form_};
  if (!convert_runs(runs, conv, read, memo_, ends)) return false;
  form_.values = values;
  form_.count = runs.next;
  return true;
}

}  // namespace convert
