// SPDX-License-Identifier: Apache-2.0
#include "textio/free_form_reader.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <string>
#include <string_view>

#include "textio/char_class.h"
#include "textio/decimal.h"
#include "textio/plain_value.h"

namespace textio {
namespace {

using detail::char_classes;
using detail::cls_blank;
using detail::cls_comma;
using detail::cls_digit;
using detail::cls_quote;
using detail::cls_slash;
using detail::in_class;

constexpr int line_end = record_input::line_end;
constexpr int end_of_data = record_input::end_of_data;

constexpr std::uint32_t repeat_limit = 200000000;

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
  int advance() { return detail::advance(in_); }

  int skip_to_value(int c);
  int take_separator(int c);
  int take_after_comma(int c);

  scan read_value(const list_item& item, int c);
  bool take_value_in_view(const list_item& item, int c);
  scan scan_integer(int c, bool allow_repeat, std::int32_t& value);
  scan scan_real(int c, bool allow_repeat, double& value);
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
    if (in_class(c, cls_comma)) {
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
  while (c == line_end || in_class(c, cls_blank)) c = advance();
  return c;
}

/// The separator after a value: blanks, then at most one comma (with its blanks and a line end
/// right after it, so that "1,<LF>" makes no null value), slash or line end.
int list_reader::take_separator(int c) {
  while (in_class(c, cls_blank)) c = advance();
  if (in_class(c, cls_comma)) return take_after_comma(advance());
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
  while (in_class(c, cls_blank)) c = advance();
  if (c == line_end) {
    in_.take();
    at_line_end_ = true;
    return not_peeked;
  }
  return c;
}

/// The characters of the unquoted value that starts at the current character `c`, when it ends
/// in view (at a blank, a comma, a slash, a CR or an LF) and holds no asterisk; empty otherwise.
std::string_view value_in_view(std::string_view view, int c) {
  if (in_class(c, cls_quote)) return {};
  for (std::size_t i = 0; i < view.size(); ++i) {
    const auto byte = static_cast<unsigned char>(view[i]);
    if ((char_classes[byte] & (cls_blank | cls_comma | cls_slash)) != 0 || byte == '\n') {
      return view.substr(0, i);
    }
    if (byte == '*') return {};
  }
  return {};
}

/// Reads the value at `c` in one step where it ends in view and holds no repeat: a text as its
/// characters, an integer or a real of the plain form (an optional minus, digits, at most one
/// point) that `plain_value` converts, which is the value the scans below give it. False, with
/// nothing taken, for any other value.
bool list_reader::take_value_in_view(const list_item& item, int c) {
  const std::string_view value = value_in_view(in_.in_view(), c);
  if (value.empty()) return false;
  const char* const end = value.data() + value.size();
  switch (item.kind()) {
    case item_kind::integer: {
      // The scan stops at the character after the value, which is in view.
      const plain_value v = scan_plain_value(value.data());
      std::int32_t integer = 0;
      if (v.end != end || !v.to_int32(integer)) return false;
      item.integer() = integer;
      break;
    }
    case item_kind::real: {
      const plain_value v = scan_plain_value(value.data());
      double real = 0;
      if (v.end != end || !v.to_real(real)) return false;
      item.real() = real;
      break;
    }
    case item_kind::text:
      assign_text(item.text(), value);
      break;
  }
  in_.take_in_view(value.size());
  next_ = peek();
  return true;
}

scan list_reader::read_value(const list_item& item, int c) {
  if (take_value_in_view(item, c)) return scan::value;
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
  detail::parsed_integer number;
  c = detail::scan_integer(in_, c, number);
  if (!number.any_digit) return fail(message_id::bad_integer);
  if (c == '*' && allow_repeat && !number.has_sign) {
    if (!begin_repeat(static_cast<std::uint32_t>(number.magnitude))) return scan::error;
    c = peek();
    if (ends_value(c)) return done(scan::nulls, c);
    return scan_integer(c, false, value);
  }
  if (!ends_value(c)) return fail(message_id::bad_integer);
  if (!detail::to_int32(number, value)) return fail(message_id::integer_overflow);
  return done(scan::value, c);
}

scan list_reader::scan_real(int c, bool allow_repeat, double& value) {
  detail::parsed_decimal number;
  c = detail::scan_mantissa(in_, c, number);

  if (c == '*' && allow_repeat && number.kind == detail::decimal_kind::number && !number.has_sign &&
      !number.has_point) {
    // Leading zeros are not kept, so more than nine digits exceed the repeat limit.
    const std::uint32_t repeat =
        number.count <= 9 ? static_cast<std::uint32_t>(number.head) : repeat_limit + 1;
    if (!begin_repeat(repeat)) return scan::error;
    c = peek();
    if (ends_value(c)) return done(scan::nulls, c);
    return scan_real(c, false, value);
  }

  c = detail::scan_exponent(in_, c, number);
  if (!ends_value(c) || !detail::to_double(number, value)) return fail(message_id::bad_real);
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
  if (in_class(c, cls_quote)) {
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
      if (in_class(c, cls_digit)) {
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
