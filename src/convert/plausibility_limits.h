// SPDX-License-Identifier: Apache-2.0
#pragma once

// The limits of the plausibility tests: the quantities tested, each test's limit in
// ten-thousandths of the quantity's unit, the limits used by default, and the limits file that
// changes them, read and written.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace convert {

/// The quantities tested, in the order of the summary: hs, tm, dir, tp, watlev.
inline constexpr std::array<std::string_view, 5> quantity_names = {"hs", "tm", "dir", "tp",
                                                                   "watlev"};

/// Ten-thousandths in one unit of a quantity: the limits and the values tested count them.
inline constexpr std::int64_t scaled_unit = 10000;

/// The limits of the tests on one quantity, in ten-thousandths of its unit.
struct quantity_limits {
  bool range_on = true;
  std::int64_t min = 0;  ///< values below it are out of range
  std::int64_t max = 0;  ///< and so are values above it
  bool spike_on = true;
  std::int64_t spike = 0;  ///< the largest distance from the mean of the two neighbours
  bool rate_on = true;
  std::int64_t rate = 0;  ///< the largest change per hour
  bool flat_on = true;
  std::uint64_t flat = 0;  ///< the fewest lines of one value that make a flat line
};

/// The limits of every test.
struct plausibility_limits {
  std::array<quantity_limits, quantity_names.size()> quantity{};
  bool time_range_on = true;  ///< lines without an hour or with a date that does not exist
  bool gap_on = true;         ///< steps longer than the usual step
  bool order_on = true;       ///< lines whose time repeats or goes back
};

/// The largest limit a limits file may give, in ten-thousandths: 100000000, beyond every
/// field's reach.
inline constexpr std::int64_t largest_limit = 1'000'000'000'000;

/// The fewest lines a flat limit may count: one line alone is no run.
inline constexpr std::uint64_t smallest_flat = 2;

/// The limits used when no limits file changes them.
plausibility_limits default_limits();

/// Changes `limits` by the lines of the limits file `name`: `QUANTITY TEST VALUE`, `#` starting a
/// comment. A line that is not understood stops the program (status 2) with "zad2vorne: NAME:N:
/// MESSAGE", N its line; a file that cannot be opened with "zad2vorne: NAME: MESSAGE", one that
/// cannot be read further or is too long with the line it stopped in; `limits` then partly
/// changed.
void read_limits(std::string_view name, plausibility_limits& limits);

/// The limits as the lines of a limits file that sets them all.
std::string limits_text(const plausibility_limits& limits);

/// `scaled` ten-thousandths as the F14.4 field shows them, without its blanks; as an integer
/// when `integer` (a direction, an integer field) and it is one.
std::string scaled_text(std::int64_t scaled, bool integer);

/// `scaled` ten-thousandths as a limits file has them: no more decimals than needed.
std::string limit_text(std::int64_t scaled);

}  // namespace convert
