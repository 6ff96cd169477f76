#include "textio/plain_list.h"

#include <cstdint>

#include "textio/decimal.h"

namespace textio {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

/// Takes the digits from `p` on into `value` (wrapping past 19 digits, which the caller refuses)
/// and returns where they end. Locals only in the loop: stores through references to the
/// caller's state would have to be redone for every character.
const char* take_digits(const char* p, const char* end, std::uint64_t& value) {
  std::uint64_t digits = value;
  for (; p != end; ++p) {
    const auto digit = static_cast<unsigned>(static_cast<unsigned char>(*p) - '0');
    if (digit > 9) break;
    digits = digits * 10 + digit;
  }
  value = digits;
  return p;
}

}  // namespace

std::size_t read_plain_list(std::string_view record, std::span<const list_item> items,
                            std::span<carried_decimal> digits_out) {
  const char* p = record.data();
  const char* const end = p + record.size();
  for (std::size_t count = 0; count < items.size(); ++count) {
    while (p != end && is_blank(*p)) ++p;
    if (p == end) return count;

    const bool negative = *p == '-';
    if (negative) ++p;
    std::uint64_t digits = 0;
    const char* const integer_start = p;
    p = take_digits(p, end, digits);
    auto total = static_cast<std::size_t>(p - integer_start);
    bool has_point = false;
    std::size_t decimals = 0;
    if (p != end && *p == '.') {
      has_point = true;
      const char* const fraction_start = ++p;
      p = take_digits(p, end, digits);
      decimals = static_cast<std::size_t>(p - fraction_start);
      total += decimals;
    }
    // The value must end at a blank or at the end of the record; anything else is for the full
    // reader, which knows exponents, commas, slashes, repeat counts and every error.
    if (total == 0 || total > detail::uint64_digits || (p != end && !is_blank(*p)))
      return not_plain;

    const list_item& item = items[count];
    if (item.kind() == item_kind::integer) {
      if (has_point || digits > detail::integer_limit) return not_plain;
      const auto magnitude = static_cast<std::int32_t>(digits);
      item.integer() = negative ? -magnitude : magnitude;
    } else if (item.kind() == item_kind::real) {
      // The full reader scans the same integer and scale and takes the same exact path.
      double magnitude = 0;
      if (!detail::exact_quotient(digits, decimals, magnitude)) {
        return not_plain;
      }
      item.real() = negative ? -magnitude : magnitude;
      if (count < digits_out.size()) {
        digits_out[count] = carry_digits(digits, total - decimals, decimals, negative);
      }
    } else {
      return not_plain;
    }
  }
  return items.size();
}

}  // namespace textio
