// SPDX-License-Identifier: Apache-2.0
#include "convert/stations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "convert/record.h"
#include "convert/statements.h"
#include "testing/device_output.h"
#include "testing/expect_failure.h"
#include "testing/temp_dir.h"

namespace {

using convert::load_stations;
using convert::station_table;
using testing_support::expect_failure;
using testing_support::scoped_temp_dir;
using testing_support::write_file;

/// Writes the station list `list` into the current directory and opens it on its channel.
void open_list(textio::channel_table& channels, std::string_view list) {
  // The name is relative, so a scoped_temp_dir must exist before this is called.
  write_file(std::string(convert::station_list_name), list);
  channels.open_read(convert::statements::open_station_list, convert::station_list_name);
}

/// True when the list's channel was closed: the list can be opened on another channel.
bool list_closed(textio::channel_table& channels) {
  try {
    // The probe uses the data file's channel; a failure here is taken to mean that the list is
    // still open on its own channel.
    channels.open_read(convert::statements::open_data_file, convert::station_list_name);
  } catch (const textio::failure&) {
    return false;
  }
  // Frees the data channel again, so the probe leaves nothing open behind it.
  channels.close(convert::data_channel);
  return true;
}

/// One station as the table holds it.
struct station {
  // The texts are views, so any string built at run time must outlive the station that refers to
  // it.
  std::string_view stnid;
  std::string_view filename;
  // Longitude comes before latitude, as in the records of the list.
  double lon;
  double lat;
  std::string_view datum;
  double conv;
};

// `index` counts from 1, like the stations in the table.
void expect_station(const station_table& table, std::int32_t index, const station& s) {
  SCOPED_TRACE(index);
  EXPECT_EQ(table.stnid(index), s.stnid);
  EXPECT_EQ(table.filename(index), s.filename);
  EXPECT_EQ(table.datum(index), s.datum);
  // NaN stands for a position the record left unassigned.
  for (const auto& [actual, wanted] :
       {std::pair{table.lon(index), s.lon}, std::pair{table.lat(index), s.lat},
        std::pair{table.conv(index), s.conv}}) {
    // NaN is unequal even to itself, so EXPECT_EQ would fail on a correctly unassigned position.
    if (std::isnan(wanted)) {
      EXPECT_TRUE(std::isnan(actual)) << actual;
    } else {
      EXPECT_EQ(actual, wanted);
    }
  }
}

constexpr double unknown = std::numeric_limits<double>::quiet_NaN();

TEST(stations, records_fill_their_columns_and_what_they_leave_out_has_its_default) {
  struct row {
    std::string_view name;
    std::string_view record;
    station expected;
  };
  // Both strings are declared before the rows because the rows keep views into them.
  const std::string long_stnid(130, 's');
  const std::string record_130 = long_stnid + " f.txt 1 2 D 0\n";
  // A null value keeps its column's default: "S1,,1,,,0.5" gives an empty file name, lon 1, an
  // unassigned lat, an empty datum and offset 0.5. A slash does the same for everything after it.
  // Without one, a record runs on over line ends until its six values are read.
  const row rows[] = {
      {"whole",
       "STN1 stn1.txt -89.5 29.25 LOCAL 0.1\n",
       {"STN1", "stn1.txt", -89.5, 29.25, "LOCAL", 0.1}},
      {"ended by a slash after the file name",
       "S1 a.txt /\n",
       {"S1", "a.txt", unknown, unknown, "", convert::no_offset}},
      {"ended by a slash after the datum",
       "S1 a.txt 1 2 D /\n",
       {"S1", "a.txt", 1, 2, "D", convert::no_offset}},
      {"only a slash", "/\n", {"", "", unknown, unknown, "", convert::no_offset}},
      {"null values", "S1,,1,,,0.5\n", {"S1", "", 1, unknown, "", 0.5}},
      {"trailing blanks trimmed, leading kept",
       "'S1   ' '  a.txt  ' 1 2 ' D ' 0\n",
       {"S1", "  a.txt", 1, 2, " D", 0}},
      {"130 characters keep 120",
       record_130,
       {std::string_view(long_stnid).substr(0, 120), "f.txt", 1, 2, "D", 0}},
      {"over two lines", "S1 a.txt\n1 2\nD -9999\n", {"S1", "a.txt", 1, 2, "D", -9999}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    scoped_temp_dir dir;
    const testing_support::device_output out;
    textio::channel_table channels(out.fd);
    // The LAST record follows every tested one, to show that reading resumes at the right line and
    // that no earlier value leaks into it.
    open_list(channels, "2\nstnid filename lon lat datum conv\n" + std::string(r.record) +
                            "LAST last.txt 3 4 E 5\n");
    station_table table;
    load_stations(channels, table);
    // Fatal, because the checks below look up stations 1 and 2.
    ASSERT_EQ(table.count(), 2);
    expect_station(table, 1, r.expected);
    // The next record starts on its own line and owes nothing to the one before.
    expect_station(table, 2, {"LAST", "last.txt", 3, 4, "E", 5});
    EXPECT_TRUE(list_closed(channels));
  }
}

TEST(stations, a_count_of_zero_or_less_reads_no_record) {
  for (std::string_view count : {"0", "-5"}) {
    SCOPED_TRACE(count);
    scoped_temp_dir dir;
    const testing_support::device_output out;
    textio::channel_table channels(out.fd);
    // The third line has an unclosed quote and would not read as a station, so any attempt to read
    // it would show up.
    open_list(channels, std::string(count) + "\nheader\nnot a record 'at all\n");
    station_table table;
    load_stations(channels, table);
    EXPECT_EQ(table.count(), 0);
    EXPECT_TRUE(list_closed(channels));
  }
}

// A column's size in bytes must fit a signed 32-bit integer; 8 bytes a real, 120 a text.
TEST(stations, counts_whose_columns_overflow_are_refused_before_any_record) {
  // The limit is 2147483647 bytes. 268435456 reals of 8 bytes need 2147483648, one too many.
  // 17895698 texts of 120 bytes need 2147483760, though the same number of reals would fit; one
  // text fewer needs 2147483640 and fits too.
  for (std::string_view count : {"268435456", "17895698", "2147483647"}) {
    SCOPED_TRACE(count);
    scoped_temp_dir dir;
    const testing_support::device_output out;
    textio::channel_table channels(out.fd);
    // The record itself is valid, so only the count can be the cause of the failure.
    open_list(channels, std::string(count) + "\nheader\nS1 a.txt 1 2 D 0\n");
    station_table table;
    expect_failure([&] { load_stations(channels, table); }, 2,
                   "Error: Attempt to allocate negative amount of memory. "
                   "Possible integer overflow\n");
    EXPECT_EQ(table.count(), 0);
  }
}

TEST(stations, a_failed_record_leaves_the_stations_read_before_it) {
  struct row {
    std::string_view name;
    std::string_view records;  ///< after S1 and S2
    std::string_view report;
    std::size_t line;  ///< the line of the list that the report points at
  };
  const row rows[] = {
      {"bad real", "S3 c.txt 1 x D 0\n",
       "At line 23 of file VORNE_ZAD_1 (unit = 20, file = 'ZAD_Stations_v1.txt')\n"
       "Error: Bad real number in item 4 of list input\n",
       5},
      {"end of the list", "",
       "At line 23 of file VORNE_ZAD_1 (unit = 20, file = 'ZAD_Stations_v1.txt')\n"
       "Error: End of file\n",
       4},
      {"real for a text", "S3 c.txt 1 2*0.5 0\n",
       "At line 23 of file VORNE_ZAD_1 (unit = 20, file = 'ZAD_Stations_v1.txt')\n"
       "Error: Read type REAL where CHARACTER was expected for item 5\n",
       5},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    scoped_temp_dir dir;
    const testing_support::device_output out;
    textio::channel_table channels(out.fd);
    open_list(channels,
              "4\nheader\nS1 a.txt 1 2 D 0\nS2 b.txt 3 4 E -9999\n" + std::string(r.records));
    station_table table;
    // Caught by hand because the failure's context is checked as well as its status and lines.
    try {
      load_stations(channels, table);
      ADD_FAILURE() << "no failure";
    } catch (const textio::failure& stop) {
      EXPECT_EQ(stop.status, 2);
      std::string lines;
      for (const std::string& line : stop.lines) lines += line + "\n";
      EXPECT_EQ(lines, r.report);
      // Must be fatal, since the next line dereferences the optional.
      ASSERT_TRUE(stop.context.has_value());
      EXPECT_EQ(stop.context->line, r.line);
    }
    // The count covers only the records read whole, not the four announced or the one that failed.
    ASSERT_EQ(table.count(), 2);
    expect_station(table, 1, {"S1", "a.txt", 1, 2, "D", 0});
    // An offset of -9999 in the list is the same value as no_offset, the default for a record that
    // gives none.
    expect_station(table, 2, {"S2", "b.txt", 3, 4, "E", convert::no_offset});
  }
}

}  // namespace
