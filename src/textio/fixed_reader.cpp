// SPDX-License-Identifier: Apache-2.0
#include "textio/fixed_reader.h"

#include <algorithm>

#include "textio/char_class.h"
#include "textio/decimal.h"

namespace textio {
namespace {

constexpr std::size_t i10_width = 10;

read_result field_error(message_id msg) { return {read_outcome::error, msg, 0}; }

}  // namespace

read_result read_i10(std::string_view record, std::int32_t& target) {
  // The common field, a date's few digits and nothing else, in one short loop. Nine digits cannot
  // overflow; longer fields and every other character take the general loop below.
  if (!record.empty() && record.size() < i10_width) {
    std::uint32_t value = 0;
    std::size_t i = 0;
    for (; i < record.size(); ++i) {
      const auto digit = static_cast<unsigned>(static_cast<unsigned char>(record[i]) - '0');
      if (digit > 9) break;
      value = value * 10 + digit;
    }
    if (i == record.size()) {
      target = static_cast<std::int32_t>(value);
      return {};
    }
  }
  const std::string_view field = record.substr(0, std::min(record.size(), i10_width));
  std::size_t i = 0;
  while (i < field.size() && field[i] == ' ') ++i;
  if (i == field.size()) {
    target = 0;
    return {};
  }
  bool negative = false;
  if (field[i] == '+' || field[i] == '-') {
    // A sign with characters after it is fine even when they are all blanks ("-   " reads 0);
    // only a sign that closes the field has nothing to belong to.
    if (i + 1 == field.size()) return field_error(message_id::bad_value);
    negative = field[i] == '-';
    ++i;
  }
  // Ten digits at most: the magnitude cannot wrap before the limit is checked. Overflowing takes
  // all ten characters to be digits, so no later character could have been a bad one instead.
  std::uint64_t magnitude = 0;
  for (; i < field.size(); ++i) {
    const auto c = static_cast<unsigned char>(field[i]);
    if (c == ' ') continue;
    if (c == '\0') break;
    if (!detail::has_class(c, detail::cls_digit)) return field_error(message_id::bad_value);
    magnitude = magnitude * 10 + (c - unsigned{'0'});
  }
  if (magnitude > detail::integer_limit) return field_error(message_id::value_overflow);
  // The limit holds for both signs, so the negation cannot overflow.
  target = negative ? -static_cast<std::int32_t>(magnitude) : static_cast<std::int32_t>(magnitude);
  return {};
}

}  // namespace textio
