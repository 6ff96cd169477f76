// SPDX-License-Identifier: Apache-2.0
#pragma once

// The five series files: their names, their creation with the header lines, and the station and
// record lines written into them from the data lines.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "convert/data_line.h"
#include "convert/field_memo.h"
#include "textio/channel.h"

namespace convert {

/// The names of the five series files, in channel order.
inline constexpr std::array<std::string_view, 5> series_file_names = {
    "hs_ZAD_v1.VORNE", "dir_ZAD_v1.VORNE", "tm_ZAD_v1.VORNE", "tp_ZAD_v1.VORNE",
    "watlev_ZAD_v1.VORNE"};

/// Fields of the date (year, month, day, hour, minute, second) in a record line, and their width.
inline constexpr std::size_t date_fields = 6;
inline constexpr std::size_t date_width = 7;

/// The five series files of `hs`, `dir`, `tm`, `tp` and `watlev`, on channels 21 to 25.
class series_files {
 public:
  /// Creates the five files one after another, each with its three header lines before the
  /// next is created; a file that cannot be created stops the run, the earlier ones kept.
  explicit series_files(textio::channel_table& channels);

  /// Writes the station line (identifier, latitude, longitude) into the five files.
  void write_station_line(std::string_view stnid, double lat, double lon);

  /// Writes the record line of `line` into the five files, in channel order, each value from
  /// its carried digits where it has them.
  void write_records(const data_line& line);

  /// Where the value fields of the next record lines (hs, dir, tm, tp, watlev) are filled for
  /// `write_filled_records`, each with the record end after it.
  std::span<value_end, 5> value_ends() { return lines_.ends; }

  /// Writes the record lines of `record`'s date and hour into the five files, in channel order,
  /// with the value fields filled at `value_ends`.
  void write_filled_records(const data_record& record);

  /// Closes the five files in channel order.
  void close();

 private:
  textio::channel_table& channels_;
  std::string station_line_;  // built once for the five files

  /// The five record lines of a data line, as the record set that writes them is built from:
  /// the date fields they share, and each file's value field and record end, so that a line and
  /// its end take four 16-byte copies (characters 0-47, then 42-57).
  struct record_lines {
    alignas(16) std::array<char, 48> dates;  ///< the date fields, then 6 bytes not shown
    std::array<value_end, 5> ends;           ///< hs, dir, tm, tp, watlev
  };

  /// The date fields stay from one line to the next: the year, month and day they were
  /// formatted from (the hour is formatted for each line) are compared by value, not by the
  /// characters that `data_line::date` keeps: texts that differ ("01/02/2010", "1/2/2010") give
  /// the same fields, and a date too long for that memo is still formatted once.
  record_lines lines_{};
  std::array<std::int32_t, 3> shown_{};

  /// Formats the year, month and day fields of `date` and keeps it as the date shown.
  void show_date(const std::array<std::int32_t, 3>& date);
};

}  // namespace convert
