#pragma once

#include <array>

#include "textio/failure.h"

namespace convert {

/// The channel of the station list.
inline constexpr int station_list_channel = 20;
/// The channel of the station data file being converted.
inline constexpr int data_channel = 11;

/// The statements of the run that can stop it, by the number and channel its report shows.
namespace statements {

inline constexpr textio::statement open_station_list{17, station_list_channel};
inline constexpr textio::statement read_count{18, station_list_channel};
inline constexpr textio::statement skip_header{19, station_list_channel};
inline constexpr textio::statement read_station{23, station_list_channel};
/// The creation of the series files of `hs`, `dir`, `tm`, `tp` and `watlev`, on channels 21-25.
inline constexpr std::array<textio::statement, 5> create_series = {
    {{27, 21}, {32, 22}, {37, 23}, {42, 24}, {47, 25}}};
inline constexpr textio::statement open_data_file{54, data_channel};
inline constexpr textio::statement skip_first_line{55, data_channel};
inline constexpr textio::statement read_data_line{60, data_channel};
/// The date fields and the value list of a data line, read from the line itself.
inline constexpr textio::statement read_month{64};
inline constexpr textio::statement read_day{65};
inline constexpr textio::statement read_year{66};
inline constexpr textio::statement read_five_values{71};

/// Every statement above, in the order of the run.
inline constexpr std::array<textio::statement, 16> all = {
    open_station_list, read_count,       skip_header,      read_station,
    create_series[0],  create_series[1], create_series[2], create_series[3],
    create_series[4],  open_data_file,   skip_first_line,  read_data_line,
    read_month,        read_day,         read_year,        read_five_values};

}  // namespace statements
}  // namespace convert
