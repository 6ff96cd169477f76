#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "textio/free_form_reader.h"

namespace textio {

/// Returned by `read_plain_list` when the record is not a plain list.
inline constexpr std::size_t not_plain = static_cast<std::size_t>(-1);

/// The digits of a real value as its text gave them, as a count of ten-thousandths: kept only for
/// a text of at most 8 digits before the point and at most 4 after it. The double nearest such a
/// value v is within 2^-27 of it (|v| < 10^8 < 2^27), i.e. within 10^4 * 2^-27 < 1/2 of `scaled`
/// after scaling, so rounding that double to 4 decimals gives back exactly these digits.
struct carried_decimal {
  std::uint64_t scaled = 0;  ///< the magnitude times 10^4, below 10^12
  bool negative = false;     ///< the text began with a minus, also for a zero
  bool carried = false;      ///< false when the value was not read so, or has changed since
};

namespace detail {
/// 10^(4 - decimals): what a value's digits are multiplied by to count ten-thousandths.
inline constexpr std::uint64_t to_ten_thousandths[] = {10000, 1000, 100, 10, 1};
}  // namespace detail

/// The digits of a real value read from `digits` (its digits as one integer, leading zeros
/// included in `integer_digits`, the last `decimals` after the point) and its sign: carried when
/// they have at most 8 digits before the point and at most 4 after it.
inline carried_decimal carry_digits(std::uint64_t digits, std::size_t integer_digits,
                                    std::size_t decimals, bool negative) {
  if (decimals > 4 || integer_digits > 8) return {0, negative, false};
  return {digits * detail::to_ten_thousandths[decimals], negative, true};
}

/// The fast path of a free-form read of integers and reals from the in-memory record `record`,
/// for the shape data lines nearly always have: values of digits, at most one point and a leading
/// minus, separated by blanks. When the record has that shape up to the last item's value, the
/// items are assigned as `read_list` would assign them and the count of assigned items is
/// returned: `items.size()` when every item got a value, fewer when the record ended first (a
/// full read would then end in the end condition). Otherwise the result is `not_plain` and the
/// caller reads the record with `read_list`, which assigns the items before the first value that
/// is not plain the same values this read may already have given them. Each real item that gets a
/// value and has an entry in `digits` (same index) gets there its digits when they can be carried,
/// and `carried` false otherwise; other entries are left as they are.
std::size_t read_plain_list(std::string_view record, std::span<const list_item> items,
                            std::span<carried_decimal> digits = {});

}  // namespace textio
