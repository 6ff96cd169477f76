// SPDX-License-Identifier: Apache-2.0
#pragma once

// The free-form (list-directed) writer: the fields of texts, 4-byte integers and 8-byte reals
// as a free-form record shows them, and the record built from a list of items.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "textio/failure.h"

namespace textio {

/// One item of a free-form record: a text, a 4-byte integer or an 8-byte real.
struct out_item {
  out_item(std::string_view value) : kind(item_kind::text), text(value) {}
  out_item(const char* value) : kind(item_kind::text), text(value) {}
  out_item(std::int32_t value) : kind(item_kind::integer), integer(value) {}
  out_item(double value) : kind(item_kind::real), real(value) {}

  item_kind kind;
  std::string_view text;
  std::int32_t integer = 0;
  double real = 0.0;
};

/// The 11-character field of a 4-byte integer: digits right-aligned, "-" before a negative value.
std::array<char, 11> free_form_int(std::int32_t value);

/// The 25-character field of an 8-byte real: 17 significant digits in fixed form for
/// 0.1 <= |value| < 1e17 and for zero, 18 in exponent form otherwise; NaN and infinities by name.
std::array<char, 25> free_form_real(double value);

/// Appends the free-form record of `items` to `record`: one leading blank, then each item's field,
/// with one blank between items except between two texts. No record end.
void append_free_form(std::string& record, std::span<const out_item> items);

}  // namespace textio
