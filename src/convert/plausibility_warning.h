// SPDX-License-Identifier: Apache-2.0
#pragma once

// A warning of the plausibility tests: what was found on which line, kept small until it is shown,
// its order among the others, and the texts of its report line.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "convert/plausibility_limits.h"

namespace convert {

/// Where a data line stands in its file: its number, and the offset of its first byte, from
/// which its text is read again when a warning about it is shown.
struct line_place {
  std::size_t number = 0;
  std::uint64_t offset = 0;
};

/// The plausibility tests, in the order of one line's warnings about one quantity.
enum class plausibility_test : std::uint8_t { gap, order, range, spike, rate, flat };

/// A date and hour as a data line gives them: year, month, day, hour.
using date_hour = std::array<std::int32_t, 4>;

/// A warning found, its text made only when it is shown. Values are in ten-thousandths.
struct plausibility_warning {
  line_place at;
  std::uint8_t quantity = 0;  ///< 0 for the time, then 1 + the quantity's index
  plausibility_test test = plausibility_test::gap;
  bool special = false;  ///< a range warning of `real`, a value that is no number a field holds
  /// Which of `value`, `other[0]` and `other[1]` (bits 0, 1, 2) are a zero the series file
  /// writes with a minus, as the field of a value just below 0 in magnitude is written.
  std::uint8_t negative_zero = 0;
  std::int64_t step = 0;   ///< a gap or a spike that holds only for one usual step: that step
  std::int64_t value = 0;  ///< the value; the hours of a gap that always is one
  std::array<std::int64_t, 2> other{};  ///< the neighbours, a value before and hours, a length
  std::uint64_t other_at = 0;    ///< where the line of `other[0]` starts, for a spike or a rate
  std::int64_t time = 0;         ///< of the line, for the timing tests (`record_time.h`)
  std::int64_t time_before = 0;  ///< of the line before, for the order test
  date_hour given{};             ///< the date and hour the line gives, for a line without a time
  double real = 0;               ///< the value that is no number a field holds
};

/// Whether `a` is shown before `b`: by line, then the time before the quantities, each by test.
bool shown_before(const plausibility_warning& a, const plausibility_warning& b);

/// The finding of `w`, the part of its report line after "warning: ", with the `limits` it
/// broke and the station's `usual_step` in hours (0 for none): "TEST QUANTITY VALUE FINDING".
std::string warning_finding(const plausibility_warning& w, std::int64_t usual_step,
                            const plausibility_limits& limits);

/// The report line of `w` about data file `file`, LF-ended: "zad2vorne: FILE:N: warning:
/// FINDING: TEXT", `text` being the line as the data file has it; without ": TEXT" when the line
/// cannot be read again (`text` empty: a data line is never empty).
std::string warning_line(const plausibility_warning& w, std::string_view file,
                         std::int64_t usual_step, const plausibility_limits& limits,
                         std::string_view text);

/// The ten-thousandths `scaled` of quantity `quantity` (1 + its index) as the series file writes
/// them: a direction as an integer, the rest with 4 decimals, a minus before a zero when
/// `negative_zero`.
std::string shown_value(std::int64_t scaled, std::uint8_t quantity, bool negative_zero);

/// The line that counts the `count` warnings of `file` not shown, LF-ended.
std::string more_warnings_line(std::string_view file, std::uint64_t count);

}  // namespace convert
