#include "textio/free_form_reader.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>

#include "textio/char_class.h"
#include "textio/exact_powers.h"

namespace textio {
namespace {

using detail::char_classes;
using detail::cls_blank;
using detail::cls_comma;
using detail::cls_digit;
using detail::cls_exponent;
using detail::cls_point;
using detail::cls_quote;
using detail::cls_sign;
using detail::cls_slash;

constexpr int line_end = record_input::line_end;
constexpr int end_of_data = record_input::end_of_data;

constexpr std::uint32_t integer_limit = 2147483647;
constexpr std::uint32_t repeat_limit = 200000000;

/// True when `c` (a byte, `line_end` or `end_of_data`) has any of the flags in `classes`.
inline bool is(int c, std::uint8_t classes) {
  return c < 256 && (char_classes[static_cast<std::size_t>(c)] & classes) != 0;
}

/// True when `c` closes a value: a separator byte, a line end, or nothing left.
inline bool ends_value(int c) {
  return c >= 256 ||
         (char_classes[static_cast<std::size_t>(c)] & (cls_blank | cls_comma | cls_slash));
}

/// Collects the characters of a text value, keeping at most `limit` of them: what lies beyond
/// the target's length is read but never stored, so a 10 MB value into a 120-character text
/// costs no memory. Values that fit the inline block (the station texts) never allocate.
class text_buffer {
 public:
  text_buffer() = default;
  text_buffer(const text_buffer&) = delete;
  text_buffer& operator=(const text_buffer&) = delete;

  void reset(std::size_t limit) {
    size_ = 0;
    limit_ = limit;
  }

  void push(char c) {
    if (size_ == limit_) return;
    if (size_ == capacity_) grow();
    data_[size_++] = c;
  }

  std::string_view view() const { return {data_, size_}; }

 private:
  void grow() {
    // Only reached with size_ < limit_, so the new capacity always exceeds size_.
    const std::size_t capacity = std::min(limit_, std::max(capacity_ * 2, std::size_t{1024}));
    if (data_ == inline_.data()) {
      heap_.resize(capacity);
      std::memcpy(heap_.data(), inline_.data(), size_);
    } else {
      heap_.resize(capacity);
    }
    data_ = heap_.data();
    capacity_ = capacity;
  }

  std::array<char, 256> inline_;
  std::string heap_;
  char* data_ = inline_.data();
  std::size_t size_ = 0;
  std::size_t capacity_ = inline_.size();
  std::size_t limit_ = 0;
};

void assign_text(std::span<char> target, std::string_view value) {
  const std::size_t count = std::min(value.size(), target.size());
  if (count != 0) std::memcpy(target.data(), value.data(), count);
  if (count != target.size()) std::memset(target.data() + count, ' ', target.size() - count);
}

/// How the scan of one value ended.
enum class scan : std::uint8_t { value, nulls, error, end };

/// One free-form read: the item being read, the pending repeat, and what the latest separator
/// took in. Made fresh for every call of `read_list`: nothing carries over to the next read.
class list_reader {
 public:
  list_reader(record_input& in, std::span<const list_item> items) : in_(in), items_(items) {}

  read_result run();

 private:
  int peek() { return in_.peek(); }
  /// Takes the current character and returns the next one.
  int advance() {
    in_.take();
    return in_.peek();
  }

  int skip_to_value(int c);
  int take_separator(int c);
  int take_after_comma(int c);

  scan read_value(const list_item& item, int c);
  scan scan_integer(int c, bool allow_repeat, std::int32_t& value);
  scan scan_real(int c, bool allow_repeat, double& value);
  scan scan_word(int c, bool negative, double& value);
  scan scan_text(int c, bool allow_repeat, std::size_t limit);
  bool begin_repeat(std::uint32_t count);
  std::size_t longest_text_ahead() const;

  scan fail(message_id msg) {
    error_ = msg;
    return scan::error;
  }
  /// A scan that read its value (or nulls) and peeked `c`, the character after it.
  scan done(scan outcome, int c) {
    next_ = c;
    return outcome;
  }

  record_input& in_;
  std::span<const list_item> items_;
  std::size_t index_ = 0;  // the item being read

  // The pending repeat of "r*c": how many later items still take the saved value (or null).
  std::uint32_t repeat_count_ = 0;  // the r of the value just scanned, 0 when none
  std::uint32_t repeat_left_ = 0;
  bool repeat_null_ = false;
  item_kind repeat_kind_ = item_kind::integer;
  std::int32_t saved_integer_ = 0;
  double saved_real_ = 0;

  bool list_ended_ = false;
  bool at_line_end_ = false;
  message_id error_ = message_id::none;
  int next_ = 0;  // the character after the value that a scan read
  text_buffer text_;
};

// The current character is handed from step to step instead of being peeked again: each peek
// and take costs a round trip through the source's position in memory. `not_peeked` after a
// line end keeps a file from being read beyond the record that the read needs.
constexpr int not_peeked = -1;

read_result list_reader::run() {
  int c = not_peeked;
  for (; index_ < items_.size(); ++index_) {
    const list_item& item = items_[index_];
    if (repeat_left_ > 0) {
      --repeat_left_;
      if (repeat_null_) continue;
      if (repeat_kind_ != item.kind()) {
        read_result result{read_outcome::error, message_id::read_type, 0};
        result.item = static_cast<int>(std::min<std::size_t>(index_ + 1, INT_MAX));
        result.found = repeat_kind_;
        result.expected = item.kind();
        return result;
      }
      switch (item.kind()) {
        case item_kind::integer:
          item.integer() = saved_integer_;
          break;
        case item_kind::real:
          item.real() = saved_real_;
          break;
        case item_kind::text:
          assign_text(item.text(), text_.view());
          break;
      }
      continue;
    }
    // Nothing can be pending once the list has ended, so every later item keeps its value.
    if (list_ended_) break;

    c = skip_to_value(c);
    if (c == end_of_data) return {read_outcome::end, message_id::none, 0};
    at_line_end_ = false;
    if (is(c, cls_comma)) {
      c = take_after_comma(advance());
      continue;
    }
    if (c == '/') {
      in_.take();
      list_ended_ = true;
      c = not_peeked;
      continue;
    }

    repeat_count_ = 0;
    const scan outcome = read_value(item, c);
    if (outcome == scan::error) {
      return {read_outcome::error, error_,
              static_cast<int>(std::min<std::size_t>(index_ + 1, INT_MAX))};
    }
    if (outcome == scan::end) return {read_outcome::end, message_id::none, 0};
    if (repeat_count_ > 1) {
      repeat_left_ = repeat_count_ - 1;
      repeat_null_ = outcome == scan::nulls;
      repeat_kind_ = item.kind();
      if (item.kind() == item_kind::integer) saved_integer_ = item.integer();
      if (item.kind() == item_kind::real) saved_real_ = item.real();
      // A text keeps its value in text_, which no scan touches while the repeat lasts.
    }
    c = take_separator(next_);
  }

  // A read whose last separator took a line end is complete; otherwise the rest of the
  // record goes, and on a file that needs an LF before the data end.
  if (!at_line_end_ && !in_.skip_record()) return {read_outcome::end, message_id::none, 0};
  return {};
}

/// Passes over blanks and line ends to where the next value (or null) begins.
int list_reader::skip_to_value(int c) {
  if (c == not_peeked) c = peek();
  while (c == line_end || is(c, cls_blank)) c = advance();
  return c;
}

/// The separator after a value: blanks, then at most one comma (with its blanks and a line end
/// right after it, so that "1,<LF>" makes no null value), slash or line end.
int list_reader::take_separator(int c) {
  while (is(c, cls_blank)) c = advance();
  if (is(c, cls_comma)) return take_after_comma(advance());
  if (c == '/') {
    in_.take();
    list_ended_ = true;
    return not_peeked;
  }
  if (c == line_end) {
    in_.take();
    at_line_end_ = true;
    return not_peeked;
  }
  return c;
}

int list_reader::take_after_comma(int c) {
  while (is(c, cls_blank)) c = advance();
  if (c == line_end) {
    in_.take();
    at_line_end_ = true;
    return not_peeked;
  }
  return c;
}

scan list_reader::read_value(const list_item& item, int c) {
  switch (item.kind()) {
    case item_kind::integer: {
      std::int32_t value = 0;
      const scan outcome = scan_integer(c, true, value);
      if (outcome == scan::value) item.integer() = value;
      return outcome;
    }
    case item_kind::real: {
      double value = 0;
      const scan outcome = scan_real(c, true, value);
      if (outcome == scan::value) item.real() = value;
      return outcome;
    }
    case item_kind::text:
      break;
  }
  const scan outcome = scan_text(c, true, item.text().size());
  if (outcome == scan::value) assign_text(item.text(), text_.view());
  return outcome;
}

/// Checks the r of "r*" and takes the asterisk. `count` above the limit stands for any larger r.
bool list_reader::begin_repeat(std::uint32_t count) {
  if (count == 0) {
    error_ = message_id::zero_repeat;
    return false;
  }
  if (count > repeat_limit) {
    error_ = message_id::repeat_overflow;
    return false;
  }
  repeat_count_ = count;
  in_.take();
  return true;
}

scan list_reader::scan_integer(int c, bool allow_repeat, std::int32_t& value) {
  bool has_sign = false;
  bool negative = false;
  if (is(c, cls_sign)) {
    has_sign = true;
    negative = c == '-';
    c = advance();
  }
  if (!is(c, cls_digit)) return fail(message_id::bad_integer);
  // The magnitude saturates one above the limit, which is also above any repeat count.
  std::uint64_t magnitude = 0;
  do {
    magnitude = std::min<std::uint64_t>(magnitude * 10 + static_cast<unsigned>(c - '0'),
                                        std::uint64_t{integer_limit} + 1);
    c = advance();
  } while (is(c, cls_digit));

  if (c == '*' && allow_repeat && !has_sign) {
    if (!begin_repeat(static_cast<std::uint32_t>(magnitude))) return scan::error;
    c = peek();
    if (ends_value(c)) return done(scan::nulls, c);
    return scan_integer(c, false, value);
  }
  if (!ends_value(c)) return fail(message_id::bad_integer);
  if (magnitude > integer_limit) return fail(message_id::integer_overflow);
  const auto fitted = static_cast<std::int32_t>(magnitude);
  value = negative ? -fitted : fitted;
  return done(scan::value, c);
}

// Significant digits kept of a real's mantissa. A double halfway between two neighbours has at
// most 767 significant digits, so 800 digits plus one sticky digit standing for every non-zero
// digit dropped beyond them decide the rounding exactly as the whole mantissa would.
constexpr std::size_t max_digits = 800;
// Explicit exponents saturate here: far beyond any value that is neither 0 nor infinite, yet
// small enough that adding the position of the point (bounded by the input length) cannot
// overflow.
constexpr std::int64_t exponent_cap = 1'000'000'000'000'000;

/// The significant digits of a real's mantissa, without leading zeros: the first 19 as an
/// integer, enough for the fast path, so that a common short value stores no characters; once
/// there are more, all of them as text up to max_digits; beyond that, whether any is non-zero.
struct decimal_mantissa {
  static constexpr std::size_t integer_digits = 19;

  /// Adds a significant digit; false when it was dropped (only noted in `sticky`).
  bool add(int c) {
    if (count < integer_digits) {
      value = value * 10 + static_cast<unsigned>(c - '0');
      ++count;
      return true;
    }
    return add_long(c);
  }

  /// Writes "<digits>e<scale>", the value times 10^scale, for from_chars; returns its end.
  const char* write_text(std::int64_t scale) {
    if (count <= integer_digits) std::to_chars(text.data(), text.data() + count, value);
    char* end = text.data() + count;
    if (sticky) {
      *end++ = '1';
      --scale;
    }
    *end++ = 'e';
    return std::to_chars(end, text.data() + text.size(), scale).ptr;
  }

  std::uint64_t value = 0;
  std::size_t count = 0;
  bool sticky = false;
  std::array<char, max_digits + 1 + 1 + 24> text;  // digits, sticky digit, 'e', scale

 private:
  bool add_long(int c) {
    if (count < max_digits) {
      // The integer holds exactly `count` digits, the first of them non-zero.
      if (count == integer_digits) std::to_chars(text.data(), text.data() + count, value);
      text[count++] = static_cast<char>(c);
      return true;
    }
    sticky |= c != '0';
    return false;
  }
};

scan list_reader::scan_real(int c, bool allow_repeat, double& value) {
  bool has_sign = false;
  bool negative = false;
  if (is(c, cls_sign)) {
    has_sign = true;
    negative = c == '-';
    c = advance();
  }
  if (c == 'i' || c == 'I' || c == 'n' || c == 'N') return scan_word(c, negative, value);

  // The value is mantissa * 10^decimal_exponent.
  decimal_mantissa mantissa;
  std::int64_t decimal_exponent = 0;
  bool any_digit = is(c, cls_digit);
  while (c == '0') c = advance();
  while (is(c, cls_digit)) {
    if (!mantissa.add(c)) ++decimal_exponent;
    c = advance();
  }
  const bool has_point = is(c, cls_point);
  if (has_point) {
    c = advance();
    any_digit |= is(c, cls_digit);
    if (mantissa.count == 0) {
      while (c == '0') {
        --decimal_exponent;
        c = advance();
      }
    }
    while (is(c, cls_digit)) {
      if (mantissa.add(c)) --decimal_exponent;
      c = advance();
    }
  }
  if (!any_digit && !has_point) return fail(message_id::bad_real);

  if (c == '*' && allow_repeat && !has_sign && !has_point) {
    // Leading zeros are not kept, so more than nine digits exceed the repeat limit.
    const std::uint32_t repeat =
        mantissa.count <= 9 ? static_cast<std::uint32_t>(mantissa.value) : repeat_limit + 1;
    if (!begin_repeat(repeat)) return scan::error;
    c = peek();
    if (ends_value(c)) return done(scan::nulls, c);
    return scan_real(c, false, value);
  }

  // The exponent: a letter with an optional sign, or a sign alone ("1.5+2").
  std::int64_t exponent = 0;
  if (is(c, cls_exponent | cls_sign)) {
    if (is(c, cls_exponent)) c = advance();
    bool exponent_negative = false;
    if (is(c, cls_sign)) {
      exponent_negative = c == '-';
      c = advance();
    }
    if (!is(c, cls_digit)) return fail(message_id::bad_real);
    do {
      if (exponent < exponent_cap) exponent = exponent * 10 + (c - '0');
      c = advance();
    } while (is(c, cls_digit));
    if (exponent_negative) exponent = -exponent;
  }
  if (!ends_value(c)) return fail(message_id::bad_real);

  if (mantissa.count == 0) {
    value = negative ? -0.0 : 0.0;
    return done(scan::value, c);
  }
  const std::int64_t scale = decimal_exponent + exponent;

  // Both the integer and the power of ten are exact doubles, so one multiplication or division
  // rounds once, correctly (Clinger's fast path): no text for from_chars needed.
  if (mantissa.count <= decimal_mantissa::integer_digits &&
      mantissa.value <= std::uint64_t{1} << 53 && scale >= -22 && scale <= 22) {
    const auto m = static_cast<double>(mantissa.value);
    const double result = scale < 0
                              ? m / detail::exact_powers_of_ten[static_cast<std::size_t>(-scale)]
                              : m * detail::exact_powers_of_ten[static_cast<std::size_t>(scale)];
    value = negative ? -result : result;
    return done(scan::value, c);
  }

  // The value lies in [10^(order-1), 10^order).
  const std::int64_t order = scale + static_cast<std::int64_t>(mantissa.count);
  double result = 0;
  if (order > 310) {
    result = std::numeric_limits<double>::infinity();
  } else if (order >= -330) {
    const char* end = mantissa.write_text(scale);
    const std::from_chars_result converted = std::from_chars(mantissa.text.data(), end, result);
    // libstdc++ leaves the value untouched when the result is out of range: choose it here.
    if (converted.ec == std::errc::result_out_of_range) {
      result = order > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (converted.ec != std::errc{} || converted.ptr != end) {
      return fail(message_id::bad_real);  // cannot happen: the text was built from checked digits
    }
  }
  value = negative ? -result : result;
  return done(scan::value, c);
}

/// inf, infinity or nan in any letter case, directly followed by a separator.
scan list_reader::scan_word(int c, bool negative, double& value) {
  std::array<char, 9> word;  // one more than "infinity", to see a longer word
  std::size_t length = 0;
  // ASCII letters only, folded to lower case by their 0x20 bit: no locale takes part.
  while (length < word.size() && c < 256 && (c | 0x20) >= 'a' && (c | 0x20) <= 'z') {
    word[length++] = static_cast<char>(c | 0x20);
    c = advance();
  }
  if (!ends_value(c)) return fail(message_id::bad_real);
  const std::string_view text(word.data(), length);
  double result = 0;
  if (text == "inf" || text == "infinity") {
    result = std::numeric_limits<double>::infinity();
  } else if (text == "nan") {
    result = std::numeric_limits<double>::quiet_NaN();
  } else {
    return fail(message_id::bad_real);
  }
  value = negative ? -result : result;
  return done(scan::value, c);
}

std::size_t list_reader::longest_text_ahead() const {
  std::size_t longest = 0;
  for (std::size_t i = index_; i < items_.size(); ++i) {
    if (items_[i].kind() == item_kind::text) longest = std::max(longest, items_[i].text().size());
  }
  return longest;
}

scan list_reader::scan_text(int c, bool allow_repeat, std::size_t limit) {
  text_.reset(limit);
  if (is(c, cls_quote)) {
    const int mark = c;
    c = advance();
    for (;;) {
      if (c == end_of_data) return scan::end;
      if (c == line_end) {  // dropped: the value goes on with the next record
        c = advance();
        continue;
      }
      if (c == mark) {
        c = advance();
        if (c != mark) break;
      }
      text_.push(static_cast<char>(c));
      c = advance();
    }
    // The '!' stays in place as the start of whatever is read next.
    if (!ends_value(c) && c != '!') return fail(message_id::invalid_string);
    return done(scan::value, c);
  }

  // Unquoted. While only digits have come, a '*' makes them a repeat count.
  bool only_digits = allow_repeat;
  bool any_digit = false;
  std::uint64_t repeat = 0;  // saturates above the repeat limit
  do {
    if (only_digits) {
      if (is(c, cls_digit)) {
        any_digit = true;
        repeat = std::min<std::uint64_t>(repeat * 10 + static_cast<unsigned>(c - '0'),
                                         std::uint64_t{repeat_limit} + 1);
      } else if (c == '*' && any_digit) {
        if (!begin_repeat(static_cast<std::uint32_t>(repeat))) return scan::error;
        c = peek();
        if (ends_value(c)) return done(scan::nulls, c);
        return scan_text(c, false, longest_text_ahead());
      } else {
        only_digits = false;
      }
    }
    text_.push(static_cast<char>(c));
    c = advance();
  } while (!ends_value(c));
  return done(scan::value, c);
}

}  // namespace

read_result read_list(record_input& in, std::span<const list_item> items) {
  return list_reader(in, items).run();
}

}  // namespace textio
