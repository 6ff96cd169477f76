// SPDX-License-Identifier: Apache-2.0
#pragma once

// What the tests expect the program to write: the series files' titles, labels and first
// values, the station lines, the console's prompt and progress lines.

#include <array>
#include <string>
#include <string_view>

namespace testing_support {

/// What a series file is expected to start with.
struct series_file {
  std::string file;
  std::string title;
  std::string label;
  std::string value;  ///< the value field of the data line 1/15/2010 13 1.25 6.0 270 8.5 0.42
};

/// The five series files in channel order.
extern const std::array<series_file, 5> all_series;

/// The date fields of a record line of 1/15/2010 13, the date of the data line of
/// `series_file::value`.
inline constexpr std::string_view jan_15_13h = "   2010      1     15     13      0      0";

/// The station line of station `stnid` at longitude 1, latitude 2, without its record end.
std::string station_line(std::string_view stnid);

/// The prompt line on the console, with its record end.
inline constexpr std::string_view prompt = " Enter the name of the ZAD station list\r\n";

/// The three header lines of `s`, with their record ends.
std::string headers(const series_file& s);

/// The progress line of station `index` with identifier `stnid`, with its record end.
std::string progress(int index, std::string_view stnid);

/// `value` as a hexadecimal floating-point literal, for messages about exact binary values.
std::string hex(double value);

}  // namespace testing_support
