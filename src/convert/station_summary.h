// SPDX-License-Identifier: Apache-2.0
#pragma once

// The check's summary of each station: how many data lines a run would convert and what the
// cleaning does to them, with the plausibility tests' findings, and the tables that show them.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "convert/data_line.h"
#include "convert/plausibility.h"

namespace convert {

/// What a run would make of one station's data lines: how many and what the cleaning does to
/// them; their times (first, last, lines out of order) are the plausibility tests'.
struct station_summary {
  /// The quantities counted, in the order hs, tm, dir, tp, watlev.
  static constexpr std::size_t quantities = 5;

  std::int32_t position = 0;
  std::string stnid;
  std::string filename;
  std::uint64_t lines = 0;
  std::array<std::uint64_t, quantities> missing_values{};  ///< values written as missing
  std::array<std::uint64_t, quantities> cleaned{};  ///< of those, numbers the cleaning removed
  std::uint64_t hhmm = 0;                           ///< hours above 99, read as HHMM
  plausibility_summary plausibility;  ///< what the plausibility tests found, the times too

  /// Counts the data line that `given` holds as the line gave it and `written` after cleaning.
  void add(const data_record& given, const data_record& written);

  /// Adds the counts of `other`; position, names and dates stay.
  void add_counts(const station_summary& other);
};

/// The summary tables: a header line, one line per station, a line of totals; columns aligned,
/// lines ended by LF. The first has the counts of the lines and of the cleaning, the second, after
/// an empty line, the usual step and the largest gap of each station and the warnings.
std::string summary_table(const std::vector<station_summary>& stations);

}  // namespace convert
