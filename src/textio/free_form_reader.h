// SPDX-License-Identifier: Apache-2.0
#pragma once

// The free-form (list-directed) reader: values separated by blanks, commas or line ends, with
// repeat counts, null values and a slash that ends the list, read into a list of targets.

#include <cstdint>
#include <span>

#include "textio/failure.h"
#include "textio/record_input.h"

namespace textio {

/// A target of a free-form read: a 4-byte integer, an 8-byte real, or a text of fixed length.
class list_item {
 public:
  list_item(std::int32_t& target) : kind_(item_kind::integer), integer_(&target) {}
  list_item(double& target) : kind_(item_kind::real), real_(&target) {}
  list_item(std::span<char> target) : kind_(item_kind::text), text_(target) {}

  item_kind kind() const { return kind_; }
  std::int32_t& integer() const { return *integer_; }
  double& real() const { return *real_; }
  std::span<char> text() const { return text_; }

 private:
  item_kind kind_;
  std::int32_t* integer_ = nullptr;
  double* real_ = nullptr;
  std::span<char> text_;
};

/// Reads `items` free-form from `in`, assigning each target as soon as its value is read; the
/// first condition raised ends the read and leaves the failing and later targets unchanged.
/// Unless a condition ends it, the read ends by consuming the rest of its last record.
read_result read_list(record_input& in, std::span<const list_item> items);

}  // namespace textio
