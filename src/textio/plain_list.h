#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "textio/free_form_reader.h"

namespace textio {

/// Returned by `read_plain_list` when the record is not a plain list.
inline constexpr std::size_t not_plain = static_cast<std::size_t>(-1);

/// The fast path of a free-form read of integers and reals from the in-memory record `record`,
/// for the shape data lines nearly always have: values of digits, at most one point and a leading
/// minus, separated by blanks. When the record has that shape up to the last item's value, the
/// items are assigned as `read_list` would assign them and the count of assigned items is
/// returned: `items.size()` when every item got a value, fewer when the record ended first (a
/// full read would then end in the end condition). Otherwise the result is `not_plain` and the
/// caller reads the record with `read_list`, which assigns the items before the first value that
/// is not plain the same values this read may already have given them.
std::size_t read_plain_list(std::string_view record, std::span<const list_item> items);

}  // namespace textio
