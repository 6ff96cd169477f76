// SPDX-License-Identifier: Apache-2.0
#include "convert/series.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "testing/device_output.h"
#include "testing/expect_failure.h"
#include "testing/expected_output.h"
#include "testing/run_capture.h"
#include "testing/temp_dir.h"

namespace {

using convert::data_record;
using convert::series_files;
using testing_support::all_series;
using testing_support::file_exists;
using testing_support::headers;
using testing_support::read_file;
using testing_support::records;
using testing_support::scoped_temp_dir;
using testing_support::series_file;
using testing_support::station_line;

/// A record of 1/15/2010 13 with the values of the data line 1.25 6.0 270 8.5 0.42.
data_record jan_15_13h() {
  data_record record;
  record.year = 2010;
  record.month = 1;
  record.day = 15;
  record.hour = 13;
  record.hs = 1.25;
  record.tm = 6.0;
  record.dir = 270;
  record.tp = 8.5;
  record.watlev = 0.42;
  return record;
}

/// A data line with the values of `record`, carrying no digits: every field is written from its
/// value.
convert::data_line line_of(const data_record& record) {
  convert::data_line line;
  line.values = record;
  return line;
}

constexpr std::string_view jan_15_13h_date = testing_support::jan_15_13h;

/// The series files written into the current directory, with a channel table of their own.
class written_series {
 public:
  written_series() : channels_(out_.fd), series_(channels_) {}

  series_files& series() { return series_; }

  /// Closes the five files and returns the lines after the headers of each, without record ends;
  /// fails the test when a file does not start with its headers.
  std::vector<std::vector<std::string>> bodies() {
    series_.close();
    std::vector<std::vector<std::string>> all;
    for (const series_file& s : all_series) {
      const std::string text = read_file(s.file);
      const std::string expected_headers = headers(s);
      EXPECT_EQ(text.substr(0, expected_headers.size()), expected_headers) << s.file;
      std::vector<std::string> lines;
      for (std::size_t at = expected_headers.size(); at < text.size();) {
        const std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos) {
          ADD_FAILURE() << s.file << " ends without a record end";
          break;
        }
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
      }
      all.push_back(std::move(lines));
    }
    return all;
  }

 private:
  const testing_support::device_output out_;
  textio::channel_table channels_;
  series_files series_;
};

TEST(series, the_five_files_hold_their_headers_station_lines_and_record_lines) {
  scoped_temp_dir dir;
  // An earlier run's longer file is replaced.
  testing_support::write_file("hs_ZAD_v1.VORNE", std::string(400, 'x'));
  written_series out;
  out.series().write_station_line("STN1", 29.25, -89.5);
  out.series().write_records(line_of(jan_15_13h()));
  out.series().write_station_line("S2", -0.5, 1e20);
  out.series().write_records(line_of(jan_15_13h()));
  out.series().close();
  for (const series_file& s : all_series) {
    SCOPED_TRACE(s.file);
    const std::string record = std::string(jan_15_13h_date) + s.value;
    EXPECT_EQ(
        read_file(s.file),
        headers(s) + records({" STN1   29.250000000000000       -89.500000000000000     ", record,
                              " S2 -0.50000000000000000       1.00000000000000000E+020", record}));
  }
}

TEST(series, each_file_takes_its_own_value_in_its_own_form) {
  struct row {
    std::string_view name;
    data_record record;
    std::array<std::string_view, 5> values;  ///< hs, dir, tm, tp, watlev
  };
  data_record missing = jan_15_13h();
  missing.hs = missing.tm = missing.tp = missing.watlev = convert::missing;
  missing.dir = convert::missing;
  data_record wide = jan_15_13h();
  wide.hs = 1e10;          // 15 characters with its decimals
  wide.tm = -100000000.0;  // 15 characters
  wide.dir = std::numeric_limits<std::int32_t>::min();
  wide.tp = 999999999.99994;
  wide.watlev = std::numeric_limits<double>::quiet_NaN();
  const row rows[] = {
      {"ordinary",
       jan_15_13h(),
       {"        1.2500", "           270", "        6.0000", "        8.5000", "        0.4200"}},
      {"missing",
       missing,
       {"     -999.0000", "          -999", "     -999.0000", "     -999.0000", "     -999.0000"}},
      {"too wide, or just fitting",
       wide,
       {"**************", "   -2147483648", "**************", "999999999.9999", "           NaN"}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    scoped_temp_dir dir;
    written_series out;
    out.series().write_station_line("S", 2, 1);
    out.series().write_records(line_of(r.record));
    const auto bodies = out.bodies();
    for (std::size_t i = 0; i < all_series.size(); ++i) {
      SCOPED_TRACE(all_series[i].file);
      ASSERT_EQ(bodies[i].size(), 2u);
      EXPECT_EQ(bodies[i][1], std::string(jan_15_13h_date) + std::string(r.values[i]));
    }
  }
}

// The date fields stay formatted from one record line to the next and are rewritten only where
// the date changed: every line must still show its own date, whatever changed since the last.
TEST(series, every_record_line_shows_its_own_date_fields) {
  struct step {
    std::string_view note;
    std::string_view station;  ///< a station line written before the record, when not empty
    std::int32_t year, month, day, hour;
    std::string_view date;  ///< the six date fields expected
  };
  constexpr std::int32_t max = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t min = std::numeric_limits<std::int32_t>::min();
  const step steps[] = {
      // All zero at first, as a line without slashes gives: the fields must still be written.
      {"all zero", "S1", 0, 0, 0, 0, "      0      0      0      0      0      0"},
      {"first date", "", 2010, 1, 15, 13, "   2010      1     15     13      0      0"},
      {"hour", "", 2010, 1, 15, 14, "   2010      1     15     14      0      0"},
      {"day", "", 2010, 1, 16, 14, "   2010      1     16     14      0      0"},
      {"month", "", 2010, 2, 16, 14, "   2010      2     16     14      0      0"},
      {"year", "", 2011, 2, 16, 14, "   2011      2     16     14      0      0"},
      {"repeated", "", 2011, 2, 16, 14, "   2011      2     16     14      0      0"},
      {"back to the first", "", 2010, 1, 15, 13, "   2010      1     15     13      0      0"},
      {"hour forward again", "", 2010, 1, 15, 14, "   2010      1     15     14      0      0"},
      {"hour back", "", 2010, 1, 15, 13, "   2010      1     15     13      0      0"},
      {"missing hour", "", 2010, 1, 15, -999, "   2010      1     15   -999      0      0"},
      {"hour too wide", "", 2010, 1, 15, max, "   2010      1     15*******      0      0"},
      {"another hour too wide", "", 2010, 1, 15, 12345678,
       "   2010      1     15*******      0      0"},
      {"hour fits again", "", 2010, 1, 15, 9999999, "   2010      1     159999999      0      0"},
      {"year too wide", "", -1000000, 1, 15, 9999999, "*******      1     159999999      0      0"},
      {"year and day too wide", "", min, 1, -1000000, 9999999,
       "*******      1*******9999999      0      0"},
      {"both fit again", "", -999999, 1, 15, 1, "-999999      1     15      1      0      0"},
      // The next station's first line repeats the last date: the station line leaves it alone.
      {"next station, same date", "S2", -999999, 1, 15, 1,
       "-999999      1     15      1      0      0"},
      {"next station, hour", "", -999999, 1, 15, 2, "-999999      1     15      2      0      0"},
      {"next station, earlier date", "S3", 2010, 1, 15, 13,
       "   2010      1     15     13      0      0"},
      {"month too wide", "", 2010, 10000000, 15, 13, "   2010*******     15     13      0      0"},
      {"month back", "", 2010, 12, 15, 13, "   2010     12     15     13      0      0"},
      // A line without slashes after dated ones: fields go back to zero, as at the start.
      {"back to zero", "", 2010, 0, 0, 0, "   2010      0      0      0      0      0"},
  };
  scoped_temp_dir dir;
  written_series out;
  struct line {
    std::string_view note;
    std::string text;
    bool record;  ///< a record line, which ends in the file's value
  };
  std::vector<line> expected;
  for (const step& s : steps) {
    if (!s.station.empty()) {
      out.series().write_station_line(s.station, 2, 1);
      expected.push_back({s.note, station_line(s.station), false});
    }
    data_record record = jan_15_13h();
    record.year = s.year;
    record.month = s.month;
    record.day = s.day;
    record.hour = s.hour;
    out.series().write_records(line_of(record));
    expected.push_back({s.note, std::string(s.date), true});
  }
  const auto bodies = out.bodies();
  for (std::size_t i = 0; i < all_series.size(); ++i) {
    SCOPED_TRACE(all_series[i].file);
    ASSERT_EQ(bodies[i].size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
      SCOPED_TRACE(expected[k].note);
      EXPECT_EQ(bodies[i][k], expected[k].text + (expected[k].record ? all_series[i].value : ""));
    }
  }
}

TEST(series, a_file_that_cannot_be_created_stops_with_the_earlier_ones_whole) {
  const std::string_view reports[] = {
      "At line 27 of file VORNE_ZAD_1 (unit = 21, file = '')\n"
      "Error: 'hs_ZAD_v1.VORNE' is a directory\n",
      "At line 32 of file VORNE_ZAD_1 (unit = 22, file = '')\n"
      "Error: 'dir_ZAD_v1.VORNE' is a directory\n",
      "At line 37 of file VORNE_ZAD_1 (unit = 23, file = '')\n"
      "Error: 'tm_ZAD_v1.VORNE' is a directory\n",
      "At line 42 of file VORNE_ZAD_1 (unit = 24, file = '')\n"
      "Error: 'tp_ZAD_v1.VORNE' is a directory\n",
      "At line 47 of file VORNE_ZAD_1 (unit = 25, file = '')\n"
      "Error: 'watlev_ZAD_v1.VORNE' is a directory\n",
  };
  for (std::size_t refused = 0; refused < all_series.size(); ++refused) {
    SCOPED_TRACE(all_series[refused].file);
    scoped_temp_dir dir;
    std::filesystem::create_directory(all_series[refused].file);
    const testing_support::device_output out;
    textio::channel_table channels(out.fd);
    testing_support::expect_failure([&] { series_files series(channels); }, 2, reports[refused]);
    EXPECT_TRUE(channels.clean_up().empty());
    for (std::size_t i = 0; i < all_series.size(); ++i) {
      if (i < refused) {
        EXPECT_EQ(read_file(all_series[i].file), headers(all_series[i]));
      } else if (i > refused) {
        EXPECT_FALSE(file_exists(all_series[i].file)) << all_series[i].file;
      }
    }
  }
}

}  // namespace
