#include "textio/plain_list.h"

#include <cstdint>

#include "textio/exact_powers.h"

namespace textio {
namespace {

// Digits of a value, leading zeros included, that an unsigned 64-bit integer always holds.
constexpr std::size_t max_digits = 19;
constexpr std::uint64_t exact_limit = std::uint64_t{1} << 53;
constexpr std::uint64_t integer_limit = 2147483647;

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

std::size_t read_plain_list(std::string_view record, std::span<const list_item> items) {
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
    if (total == 0 || total > max_digits || (p != end && !is_blank(*p))) return not_plain;

    const list_item& item = items[count];
    if (item.kind() == item_kind::integer) {
      if (has_point || digits > integer_limit) return not_plain;
      const auto magnitude = static_cast<std::int32_t>(digits);
      item.integer() = negative ? -magnitude : magnitude;
    } else if (item.kind() == item_kind::real) {
      if (digits > exact_limit || decimals >= detail::exact_powers_of_ten.size()) return not_plain;
      // The digits and the power of ten are both exact doubles, so the one division rounds once,
      // to the nearest double, as the full reader's conversion does.
      const double magnitude = static_cast<double>(digits) / detail::exact_powers_of_ten[decimals];
      item.real() = negative ? -magnitude : magnitude;
    } else {
      return not_plain;
    }
  }
  return items.size();
}

}  // namespace textio
