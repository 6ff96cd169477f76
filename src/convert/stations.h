// SPDX-License-Identifier: Apache-2.0
#pragma once

// The station list: its fixed name, and its stations read into a table of columns (identifier,
// position, data file, datum and its offset) that the conversion and the check go through in
// order.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "textio/channel.h"

namespace convert {

/// The fixed name of the station list, in the current directory.
inline constexpr std::string_view station_list_name = "ZAD_Stations_v1.txt";

/// Characters of every text column of the station table.
inline constexpr std::size_t text_width = 120;

/// The stations of the station list, one column per value, rows indexed from 1 to `count()`.
/// Rows count once their record is read.
class station_table {
 public:
  /// The number of stations read; 0 for a list whose count is 0 or less.
  std::int32_t count() const { return count_; }

  /// The station's identifier, trailing blanks removed.
  std::string_view stnid(std::int32_t index) const { return text(stnid_.get(), index); }
  /// The name of the station's data file, trailing blanks removed.
  std::string_view filename(std::int32_t index) const { return text(filename_.get(), index); }
  /// The station's datum label, trailing blanks removed.
  std::string_view datum(std::int32_t index) const { return text(datum_.get(), index); }
  double lon(std::int32_t index) const { return lon_[row(index)]; }
  double lat(std::int32_t index) const { return lat_[row(index)]; }
  /// The datum offset added to the station's water levels.
  double conv(std::int32_t index) const { return conv_[row(index)]; }

 private:
  friend void load_stations(textio::channel_table& channels, station_table& table);

  static std::size_t row(std::int32_t index) { return static_cast<std::size_t>(index) - 1; }
  static std::string_view text(const char* column, std::int32_t index);

  std::int32_t count_ = 0;
  std::unique_ptr<double[]> lat_;
  std::unique_ptr<double[]> lon_;
  std::unique_ptr<char[]> filename_;
  std::unique_ptr<double[]> conv_;
  std::unique_ptr<char[]> stnid_;
  std::unique_ptr<char[]> datum_;
};

/// Reads the station list open on its channel into the empty `table`, then closes the channel.
/// Stops the run at the failing read, or when a column cannot be allocated; `table` then holds
/// the stations read before it.
void load_stations(textio::channel_table& channels, station_table& table);

}  // namespace convert
