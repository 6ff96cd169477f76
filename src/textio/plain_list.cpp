#include "textio/plain_list.h"

#include <array>
#include <cstdint>

#include "textio/exact_powers.h"

namespace textio {
namespace {

constexpr std::size_t max_items = 8;
constexpr std::uint64_t exact_limit = std::uint64_t{1} << 53;

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

/// One value of the plain shape, scanned: its digits as an integer, the count of digits after
/// the point, and its sign.
struct plain_value {
  std::uint64_t digits = 0;
  unsigned decimals = 0;
  bool negative = false;
  bool has_point = false;
};

/// Scans one value at `p`; false when it is not plain or too long to convert exactly here.
bool scan_value(const char*& p, const char* end, plain_value& value) {
  if (*p == '-') {
    value.negative = true;
    ++p;
  }
  unsigned count = 0;  // digits taken into `digits`, leading zeros aside
  bool any_digit = false;
  for (; p != end; ++p) {
    const char c = *p;
    if (is_digit(c)) {
      any_digit = true;
      if (value.digits == 0 && c == '0') {
        if (value.has_point) ++value.decimals;
        continue;
      }
      if (++count > 15) return false;  // beyond an exact double: the full reader decides
      value.digits = value.digits * 10 + static_cast<std::uint64_t>(c - '0');
      if (value.has_point) ++value.decimals;
    } else if (c == '.' && !value.has_point) {
      value.has_point = true;
    } else {
      break;
    }
  }
  // The value must end at a blank or at the end of the record; anything else is for the full
  // reader, which knows exponents, commas, slashes, repeat counts and every error.
  return any_digit && (p == end || is_blank(*p)) &&
         value.decimals < detail::exact_powers_of_ten.size();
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
      // At most 15 digits and 22 decimals: both numbers are exact doubles, so the one division
      // rounds once, to the nearest double, as the full reader's conversion does.
      const double magnitude =
          static_cast<double>(value.digits) / detail::exact_powers_of_ten[value.decimals];
      items[i].real() = value.negative ? -magnitude : magnitude;
    }
  }
  return count;
}

}  // namespace textio
