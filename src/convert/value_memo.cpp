// SPDX-License-Identifier: Apache-2.0
#include "convert/value_memo.h"

#include <array>
#include <cstring>

#include "textio/fixed_fields.h"
#include "textio/plain_value.h"

namespace convert {
namespace {

using text_word = value_memo::text_word;

/// Scans the value of `text` as a value list's scan does: false unless the text, after its
/// blanks, is a plain value throughout. `v` is then the scan of the characters in `chars`.
bool scan_text(text_word text, std::array<char, 9>& chars, textio::plain_value& v) {
  std::memcpy(chars.data(), &text, 8);
  chars[8] = '\0';  // ends every scan
  const char* p = chars.data();
  while (*p == ' ') ++p;
  v = textio::scan_plain_value(p);
  return v.end == chars.data() + 8;
}

}  // namespace

bool learn_integer(text_word text, value_memo::integer_entry& entry) {
  std::array<char, 9> chars;
  textio::plain_value v;
  if (!scan_text(text, chars, v) || !v.to_int32(entry.value)) return false;
  carry_direction(v, entry.digits);
  entry.text = text;
  return true;
}

bool learn_real(text_word text, value_memo::real_entry& entry) {
  std::array<char, 9> chars;
  textio::plain_value v;
  if (!scan_text(text, chars, v) || !v.to_real(entry.value)) return false;
  entry.digits = carry_real(v);
  // The field too: the lines that share the text write it by a copy.
  if (entry.digits.carried) {
    textio::fixed_scaled(entry.digits.negative, entry.digits.scaled, entry.digits.field);
    entry.digits.has_field = true;
  }
  entry.text = text;
  return true;
}

}  // namespace convert
