// SPDX-License-Identifier: Apache-2.0
#pragma once

// The statements of the conversion that can stop it, by the number and channel its report shows,
// with the channels of the station list and the data files and the source name of the location
// lines.

#include <array>
#include <string_view>

#include "textio/failure.h"

namespace convert {

/// The channel of the station list.
inline constexpr int station_list_channel = 20;
/// The channel of the station data file being converted.
inline constexpr int data_channel = 11;

/// The name of the program's source shown in every location line.
inline constexpr std::string_view source_name = "VORNE_ZAD_1";

/// The statements of the run that can stop it, by the number and channel its report shows.
namespace statements {

/// Statement `number` of the program's source, working on `channel`.
constexpr textio::statement at(int number, int channel = textio::no_channel) {
  return {number, channel, source_name};
}

inline constexpr textio::statement open_station_list = at(17, station_list_channel);
inline constexpr textio::statement read_count = at(18, station_list_channel);
inline constexpr textio::statement skip_header = at(19, station_list_channel);
inline constexpr textio::statement read_station = at(23, station_list_channel);
/// The creation of the series files of `hs`, `dir`, `tm`, `tp` and `watlev`, on channels 21-25.
inline constexpr std::array<textio::statement, 5> create_series = {
    at(27, 21), at(32, 22), at(37, 23), at(42, 24), at(47, 25)};
inline constexpr textio::statement open_data_file = at(54, data_channel);
inline constexpr textio::statement skip_first_line = at(55, data_channel);
inline constexpr textio::statement read_data_line = at(60, data_channel);
/// The date fields and the value list of a data line, read from the line itself.
inline constexpr textio::statement read_month = at(64);
inline constexpr textio::statement read_day = at(65);
inline constexpr textio::statement read_year = at(66);
inline constexpr textio::statement read_five_values = at(71);

/// Every statement above, in the order of the run.
inline constexpr std::array<textio::statement, 16> all = {
    open_station_list, read_count,       skip_header,      read_station,
    create_series[0],  create_series[1], create_series[2], create_series[3],
    create_series[4],  open_data_file,   skip_first_line,  read_data_line,
    read_month,        read_day,         read_year,        read_five_values};

}  // namespace statements
}  // namespace convert
