#include "textio/plain_list.h"

#include <array>
#include <cstdint>

#include "textio/exact_powers.h"

namespace textio {
namespace {

constexpr std::size_t max_items = 8;

// Digits of a value, leading zeros included, that an unsigned 64-bit integer always holds.
constexpr std::size_t max_digits = 19;
constexpr std::uint64_t exact_limit = std::uint64_t{1} << 53;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

/// One value of the plain shape: its digits as an integer, how many of them follow the point, and
/// its sign.
struct plain_value {
  std::uint64_t digits;
  std::size_t decimals;
  bool negative;
  bool has_point;
};

/// Takes the digits from `p` on into `value`; returns where they end. Locals only in the loop:
/// stores through references to the caller's state would have to be redone for every character.
const char* take_digits(const char* p, const char* end, std::uint64_t& value) {
  std::uint64_t digits = value;
  const char* const start = p;
  for (; p != end; ++p) {
    const auto digit = static_cast<unsigned>(static_cast<unsigned char>(*p) - '0');
    if (digit > 9) break;
    if (static_cast<std::size_t>(p - start) < max_digits) digits = digits * 10 + digit;
  }
  value = digits;
  return p;
}

/// Scans one value at `p`; false when it is not plain or needs more than this exact conversion.
bool scan_value(const char*& p, const char* end, plain_value& value) {
  const char* q = p;
  value = {};
  if (*q == '-') {
    value.negative = true;
    ++q;
  }
  const char* const integer_start = q;
  q = take_digits(q, end, value.digits);
  auto count = static_cast<std::size_t>(q - integer_start);
  if (q != end && *q == '.') {
    value.has_point = true;
    const char* const fraction_start = ++q;
    q = take_digits(q, end, value.digits);
    value.decimals = static_cast<std::size_t>(q - fraction_start);
    count += value.decimals;
  }
  p = q;
  // The value must end at a blank or at the end of the record; anything else is for the full
  // reader, which knows exponents, commas, slashes, repeat counts and every error.
  return count != 0 && count <= max_digits && value.digits <= exact_limit &&
         value.decimals < detail::exact_powers_of_ten.size() && (q == end || is_blank(*q));
}

}  // namespace

std::size_t read_plain_list(std::string_view record, std::span<const list_item> items) {
  if (items.size() > max_items) return not_plain;
  std::array<plain_value, max_items> values;
  const char* p = record.data();
  const char* const end = p + record.size();
  std::size_t count = 0;
  for (; count < items.size(); ++count) {
    while (p != end && is_blank(*p)) ++p;
    if (p == end) break;
    plain_value& value = values[count];
    if (!scan_value(p, end, value)) return not_plain;
    if (items[count].kind() == item_kind::integer) {
      if (value.has_point || value.digits > 2147483647) return not_plain;
    } else if (items[count].kind() != item_kind::real) {
      return not_plain;
    }
  }
  for (std::size_t i = 0; i < count; ++i) {
    const plain_value& value = values[i];
    if (items[i].kind() == item_kind::integer) {
      const auto magnitude = static_cast<std::int32_t>(value.digits);
      items[i].integer() = value.negative ? -magnitude : magnitude;
    } else {
      // The digits and the power of ten are both exact doubles, so the one division rounds once,
      // to the nearest double, as the full reader's conversion does.
      const double magnitude =
          static_cast<double>(value.digits) / detail::exact_powers_of_ten[value.decimals];
      items[i].real() = value.negative ? -magnitude : magnitude;
    }
  }
  return count;
}

}  // namespace textio
