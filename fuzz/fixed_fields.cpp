// SPDX-License-Identifier: Apache-2.0
// The fixed-width fields of the record lines: I7 and I14 integers and the F14.4 real, each
// exactly its width, against oracles built from the exact decimal expansion of the value.
//
// Input: 8 bytes give the double, the next 4 the integer (missing bytes are zero).

#include "textio/fixed_fields.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <span>
#include <string>

#include "fuzz_support.h"
#include "textio/free_form_writer.h"

namespace {

constexpr std::size_t max_input = 16;
constexpr std::size_t guard = 8;
constexpr char guard_byte = '\x5a';

/// `text` right-aligned in `width` columns, or `width` asterisks when it is longer.
std::string right_aligned(const std::string& text, std::size_t width) {
  if (text.size() > width) return std::string(width, '*');
  return std::string(width - text.size(), ' ') + text;
}

/// F14.4 from the exact expansion: the magnitude's digits cut after the 4th decimal, one added
/// when the first digit cut is 5 or more (halfway cases away from zero).
std::string f14_4_oracle(double value) {
  if (std::isnan(value)) return "           NaN";
  if (std::isinf(value)) return value > 0 ? "     +Infinity" : "     -Infinity";
  // 1100 decimals hold every binary64 value exactly (the smallest needs 1074).
  std::array<char, 1500> buffer;
  const auto converted = std::to_chars(buffer.data(), buffer.data() + buffer.size(),
                                       std::fabs(value), std::chars_format::fixed, 1100);
  const std::string exact(buffer.data(), converted.ptr);
  const std::size_t point = exact.find('.');
  std::string digits = exact.substr(0, point) + exact.substr(point + 1, 4);
  if (exact[point + 5] >= '5') {
    std::size_t i = digits.size();
    while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
    if (i == 0) {
      digits.insert(digits.begin(), '1');
    } else {
      ++digits[i - 1];
    }
  }
  std::string text = std::signbit(value) ? "-" : "";
  text += digits.substr(0, digits.size() - 4);
  text += '.';
  text += digits.substr(digits.size() - 4);
  return right_aligned(text, 14);
}

/// Runs `write` on a field of `width` between guard bytes; returns the field after checking them.
template <typename Write>
std::string guarded(std::size_t width, Write write) {
  std::string area(width + 2 * guard, guard_byte);
  write(std::span<char>(area.data() + guard, width));
  const bool intact =
      std::all_of(area.begin(), area.begin() + guard, [](char c) { return c == guard_byte; }) &&
      std::all_of(area.end() - guard, area.end(), [](char c) { return c == guard_byte; });
  fuzz::check(intact, "a field was written beyond its width");
  return area.substr(guard, width);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > max_input) return -1;
  std::array<std::uint8_t, 12> bytes{};
  std::memcpy(bytes.data(), data, std::min(size, bytes.size()));
  std::uint64_t bits = 0;
  std::uint32_t integer_bits = 0;
  std::memcpy(&bits, bytes.data(), sizeof bits);
  std::memcpy(&integer_bits, bytes.data() + 8, sizeof integer_bits);
  const double real = std::bit_cast<double>(bits);
  const auto integer = std::bit_cast<std::int32_t>(integer_bits);

  const std::string decimal = std::to_string(integer);
  for (const std::size_t width : {std::size_t{7}, std::size_t{14}}) {
    const std::string field =
        guarded(width, [integer](std::span<char> f) { textio::fixed_int(integer, f); });
    fuzz::check(field == right_aligned(decimal, width), "I7/I14 field differs from its oracle");
  }
  const std::array<char, 11> i11 = textio::free_form_int(integer);
  fuzz::check(std::string(i11.data(), i11.size()) == right_aligned(decimal, 11),
              "free-form integer field differs from its oracle");

  const std::string f14 = guarded(14, [real](std::span<char> f) {
    textio::fixed_real(real, std::span<char, 14>(f.data(), 14));
  });
  const std::string expected = f14_4_oracle(real);
  if (f14 != expected) {
    std::fprintf(stderr, "F14.4 of %a: '%s', expected '%s'\n", real, f14.c_str(), expected.c_str());
    fuzz::check(false, "F14.4 field differs from its oracle");
  }
  return 0;
}
