#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace convert {

/// Characters of a data line: shorter lines count as padded with blanks, longer ones are cut.
inline constexpr std::size_t line_length = 1000;

/// The value written for a quantity that is missing or was cleaned away.
inline constexpr std::int32_t missing = -999;

/// The date, hour and quantities of one converted data line.
struct data_record {
  std::int32_t year = 0;
  std::int32_t month = 0;
  std::int32_t day = 0;
  std::int32_t hour = missing;
  double hs = missing;
  double tm = missing;
  std::int32_t dir = missing;
  double tp = missing;
  double watlev = missing;

  /// The characters that year, month and day were read from: a line that starts with the same
  /// ones has the same date, which is then not read again (hourly lines share a day).
  std::array<char, 16> date_text{};
  std::size_t date_length = date_text.size() + 1;  // longer than date_text: matches no line
};

/// Converts the data line `line` (at most `line_length` characters, the first not a blank, blanks
/// implied after the last) into `record`: the date from its slashes, hour and quantities from the
/// value list (six values, or five without `watlev`), cleaned of negative values, the water level
/// shifted by `conv`. What the line does not give is missing. A date field or value list that
/// cannot be read stops the run.
void convert_line(std::string_view line, double conv, data_record& record);

}  // namespace convert
