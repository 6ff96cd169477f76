// SPDX-License-Identifier: Apache-2.0
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <source_location>
#include <string>
#include <string_view>

#include "convert/program.h"
#include "testing/expected_output.h"
#include "testing/run_capture.h"
#include "testing/temp_dir.h"

namespace {

using testing_support::all_series;
using testing_support::convert_here;
using testing_support::file_exists;
using testing_support::headers;
using testing_support::jan_15_13h;
using testing_support::progress;
using testing_support::prompt;
using testing_support::read_file;
using testing_support::records;
using testing_support::run_binary;
using testing_support::scoped_temp_dir;
using testing_support::series_file;
using testing_support::station_line;
using testing_support::write_file;

// The station line of STN1 at latitude 29.25, longitude -89.5.
constexpr std::string_view stn1_line = " STN1   29.250000000000000       -89.500000000000000     ";

// The bodies stand in the order of all_series, which the tests below use as hs, dir, tm, tp,
// watlev. An empty body stands for a file with headers alone, so expect_series({}) asks for five
// such files. The files are read by relative name, so a scoped_temp_dir must still be alive when
// this is called.
void expect_series(const std::array<std::string, 5>& bodies) {
  for (std::size_t i = 0; i < all_series.size(); ++i) {
    SCOPED_TRACE(all_series[i].file);
    EXPECT_EQ(read_file(all_series[i].file), headers(all_series[i]) + bodies[i]);
  }
}

// The list names the longitude first and the latitude second, while the station line in the series
// files (stn1_line) has the latitude first. conv is pasted in as text, so a test can pass a number
// such as "0.1" or the marker "-9999".
void write_one_station_list(std::string_view conv) {
  write_file("ZAD_Stations_v1.txt",
             "1\nstnid filename lon lat datum conv\nSTN1 stn1.txt -89.5 29.25 LOCAL " +
                 std::string(conv) + "\n");
}

// The prompt is already out when the list turns out to be missing, but no series file has been
// opened yet: the old hs file keeps its content and the dir file does not come into being.
TEST(run, missing_station_list_stops_at_17_and_leaves_series_files_alone) {
  scoped_temp_dir dir;
  write_file("hs_ZAD_v1.VORNE", "earlier run\r\n");
  const auto outcome = convert_here();
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.out, prompt);
  EXPECT_EQ(outcome.err,
            "At line 17 of file VORNE_ZAD_1 (unit = 20, file = '')\n"
            "Error: File 'ZAD_Stations_v1.txt' does not exist\n");
  EXPECT_EQ(read_file("hs_ZAD_v1.VORNE"), "earlier run\r\n");
  EXPECT_FALSE(file_exists("dir_ZAD_v1.VORNE"));
}

// The input columns run hs, tm, dir, tp, watlev, but the bodies follow all_series, so the
// direction 270 comes second and the period 6.0 third. The last body shows the datum offset being
// added: 0.42 + 0.1 = 0.52.
TEST(run, one_data_line_reaches_all_five_files) {
  scoped_temp_dir dir;
  write_one_station_list("0.1");
  write_file("stn1.txt", "date hour hs tm dir tp watlev\n1/15/2010 13 1.25 6.0 270 8.5 0.42\n");
  const auto outcome = convert_here();
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.out, std::string(prompt) + progress(1, "STN1"));
  const std::string station = records({stn1_line});
  const std::string date(jan_15_13h);
  expect_series(
      {station + records({date + "        1.2500"}), station + records({date + "           270"}),
       station + records({date + "        6.0000"}), station + records({date + "        8.5000"}),
       station + records({date + "        0.5200"})});
}

// A negative count is no error and acts like zero. The hs file is filled beforehand to show that a
// run replaces an old series file instead of appending to it.
TEST(run, station_count_of_zero_or_less_gives_headers_only) {
  for (const char* count : {"0", "-3"}) {
    SCOPED_TRACE(count);
    scoped_temp_dir dir;
    write_file("ZAD_Stations_v1.txt", std::string(count) + "\nheader line\n");
    write_file("hs_ZAD_v1.VORNE", "an earlier, longer series file that must be replaced\r\n");
    const auto outcome = convert_here();
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, prompt);
    EXPECT_EQ(outcome.err, "");
    expect_series({});
  }
}

// The words after the count on the first line of the list are ignored. Both stations use a data
// file that holds nothing but its header, so each adds a station line and no records.
TEST(run, progress_lines_count_stations_in_list_order) {
  scoped_temp_dir dir;
  write_file("ZAD_Stations_v1.txt",
             "2 stations\nheader\nSTN9 a.txt 1 2 D 0\n'   ' a.txt 3 4 D 0\n");
  write_file("a.txt", "only a header line\n");
  const auto outcome = convert_here();
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.err, "");
  // A blank identifier still gets its separator blank.
  EXPECT_EQ(outcome.out, std::string(prompt) + progress(1, "STN9") + progress(2, ""));
  // The second station has a blank quoted identifier and the list values 3 and 4, longitude then
  // latitude. Its station line therefore begins with blanks and gives 4 before 3.
  EXPECT_EQ(
      read_file("hs_ZAD_v1.VORNE"),
      headers(all_series[0]) +
          records({station_line("STN9"), "    4.0000000000000000        3.0000000000000000     "}));
}

// The two tests that use this fill it differently. In the list failures, station_list is the whole
// file and report the whole error output. In the test of the third data file, station_list is just
// the third station's line and report just the second line of the error output.
struct failure_case {
  std::string_view name;
  std::string_view station_list;
  std::string_view report;
};

// The whole list is read before the first series file is created, so each of these cases must
// leave no hs file behind.
TEST(run, station_list_failures_stop_before_any_series_file) {
  // Item numbers count the six fields of a station record: n/a stands at the latitude, item 4, and
  // x at conv, item 6. A header without its line end counts as missing, though the report still
  // gives its line, 2. The two oversized counts have no station records after the header, yet the
  // report is about the allocation and not the end of file: the size is checked before a record is
  // read.
  const failure_case cases[] = {
      {"bad count", "three\n",
       "At line 18 of file VORNE_ZAD_1 (unit = 20, file = 'ZAD_Stations_v1.txt')\n"
       "Error: Bad integer for item 1 in list input\n"
       "zad2vorne: ZAD_Stations_v1.txt:1: three\n"},
      {"one line", "1\n",
       "At line 19 of file VORNE_ZAD_1 (unit = 20, file = 'ZAD_Stations_v1.txt')\n"
       "Error: End of file\n"
       "zad2vorne: ZAD_Stations_v1.txt:1: end of file\n"},
      {"second line without end", "1\nheader",
       "At line 19 of file VORNE_ZAD_1 (unit = 20, file = 'ZAD_Stations_v1.txt')\n"
       "Error: End of file\n"
       "zad2vorne: ZAD_Stations_v1.txt:2: end of file\n"},
      {"too few stations", "2\nheader\nSTN1 a.txt 1 2 D 0\n",
       "At line 23 of file VORNE_ZAD_1 (unit = 20, file = 'ZAD_Stations_v1.txt')\n"
       "Error: End of file\n"
       "zad2vorne: ZAD_Stations_v1.txt:3: end of file\n"},
      {"bad real", "1\nheader\nSTN1 a.txt 1 n/a D 0\n",
       "At line 23 of file VORNE_ZAD_1 (unit = 20, file = 'ZAD_Stations_v1.txt')\n"
       "Error: Bad real number in item 4 of list input\n"
       "zad2vorne: ZAD_Stations_v1.txt:3: STN1 a.txt 1 n/a D 0\n"},
      // A record may go on over several lines: the value's own line is shown.
      {"bad real on a record's second line", "1\nheader\nSTN1 a.txt\r\n1 2\r\nD x\r\n",
       "At line 23 of file VORNE_ZAD_1 (unit = 20, file = 'ZAD_Stations_v1.txt')\n"
       "Error: Bad real number in item 6 of list input\n"
       "zad2vorne: ZAD_Stations_v1.txt:5: D x\n"},
      {"count too large for a real column", "268435456\nheader\n",
       "Error: Attempt to allocate negative amount of memory. Possible integer overflow\n"},
      {"count too large for a text column", "17895698\nheader\n",
       "Error: Attempt to allocate negative amount of memory. Possible integer overflow\n"},
  };
  for (const failure_case& c : cases) {
    SCOPED_TRACE(c.name);
    scoped_temp_dir dir;
    write_file("ZAD_Stations_v1.txt", c.station_list);
    // The error output is compared as a whole, so a case also fails when a report gains or loses a
    // line. The prompt is expected each time because it comes before the list is opened.
    const auto outcome = convert_here();
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.out, prompt);
    EXPECT_EQ(outcome.err, c.report);
    EXPECT_FALSE(file_exists("hs_ZAD_v1.VORNE"));
  }
}

TEST(run, list_claiming_ten_million_stations_ends_at_the_first_missing_record) {
  scoped_temp_dir dir;
  write_file("ZAD_Stations_v1.txt", "10000000\nheader\nS1 a.txt 1 2 D 0\nS2 a.txt 1 2 D 0\n");
  const auto outcome = convert_here();
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.err,
            "At line 23 of file VORNE_ZAD_1 (unit = 20, file = 'ZAD_Stations_v1.txt')\n"
            "Error: End of file\n"
            "zad2vorne: ZAD_Stations_v1.txt:4: end of file\n");
}

// 17,000,000 is chosen to lie under the 17,895,698 that is refused as an overflow, so the program
// really asks for the memory. The limit of 1 GiB (1 << 30) then makes the request fail. The limit
// is given to run_binary, so it applies to the executable and not to the test program.
TEST(run, station_table_without_memory_stops_with_status_1) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers reserve more address space than the limit";
#endif
  scoped_temp_dir dir;
  write_file("ZAD_Stations_v1.txt", "17000000\nheader\n");
  const auto outcome = run_binary("out.txt", "err.txt", std::size_t{1} << 30);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, "Operating system error: Cannot allocate memory\nOut of memory\n");
  EXPECT_FALSE(file_exists("hs_ZAD_v1.VORNE"));
}

// A directory under the name of the third series file makes its open fail. The files are created
// one after the other in the order of all_series and each gets its headers at once: hs and dir are
// complete up to there, and tp is never reached. The report has file = '' because the unit has no
// file yet.
TEST(run, series_file_that_cannot_be_created_stops_at_its_statement) {
  scoped_temp_dir dir;
  write_file("ZAD_Stations_v1.txt", "0\nheader\n");
  std::filesystem::create_directory("tm_ZAD_v1.VORNE");
  const auto outcome = convert_here();
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.err,
            "At line 37 of file VORNE_ZAD_1 (unit = 23, file = '')\n"
            "Error: 'tm_ZAD_v1.VORNE' is a directory\n");
  EXPECT_EQ(read_file("hs_ZAD_v1.VORNE"), headers(all_series[0]));
  EXPECT_EQ(read_file("dir_ZAD_v1.VORNE"), headers(all_series[1]));
  EXPECT_FALSE(file_exists("tp_ZAD_v1.VORNE"));
}

// The texts are owned strings, unlike those of failure_case, because one case is put together at
// run time. A view of such a temporary would dangle as soon as the table is built.
struct data_failure_case {
  std::string_view name;
  std::string data;
  std::string report;
};

// Each case breaks the file of the only station at a different step: skipping the header, cutting
// the date into month, day and year, or reading the values behind it. The series files must keep
// what was complete before that step.
TEST(run, data_file_failures_keep_what_was_written_before) {
  // The values after the date are hour, hs, tm, dir, tp and an optional water level, so item 4 is
  // the direction, which must be an integer. With commas after the year, the first comma leaves
  // the hour empty and shifts the rest by one: 6.0 lands on item 4. In the long line, 23
  // characters up to the x, two control bytes and 75 of the y make the 100 shown. The cut counts
  // the bytes of the line, not the longer escapes.
  const data_failure_case cases[] = {
      {"empty data file", "",
       "At line 55 of file VORNE_ZAD_1 (unit = 11, file = 'stn1.txt')\nError: End of file\n"
       "zad2vorne: stn1.txt:0: end of file\n"},
      {"only a header without its line end", "header",
       "At line 55 of file VORNE_ZAD_1 (unit = 11, file = 'stn1.txt')\nError: End of file\n"
       "zad2vorne: stn1.txt:1: end of file\n"},
      {"tab before the month", "h\n\t1/15/2010 13 1.25 6.0 270 8.5\n",
       "At line 64 of file VORNE_ZAD_1\nError: Bad value during integer read\n"
       "zad2vorne: stn1.txt:2: \\x091/15/2010 13 1.25 6.0 270 8.5\n"},
      {"letter in the day", "h\n1/1x/2010 13 1.25 6.0 270 8.5\n",
       "At line 65 of file VORNE_ZAD_1\nError: Bad value during integer read\n"
       "zad2vorne: stn1.txt:2: 1/1x/2010 13 1.25 6.0 270 8.5\n"},
      {"point in the year", "h\n1/15/20.0 13 1.25 6.0 270 8.5\n",
       "At line 66 of file VORNE_ZAD_1\nError: Bad value during integer read\n"
       "zad2vorne: stn1.txt:2: 1/15/20.0 13 1.25 6.0 270 8.5\n"},
      {"decimal direction", "h\r\n1/15/2010 14 1.25 6.0 270.0 8.5 0.42\r\n",
       "At line 71 of file VORNE_ZAD_1\nError: Bad integer for item 4 in list input\n"
       "zad2vorne: stn1.txt:2: 1/15/2010 14 1.25 6.0 270.0 8.5 0.42\n"},
      {"commas after the year", "h\n1/15/2010,13,1.25,6.0,270,8.5,0.42\n",
       "At line 71 of file VORNE_ZAD_1\nError: Bad integer for item 4 in list input\n"
       "zad2vorne: stn1.txt:2: 1/15/2010,13,1.25,6.0,270,8.5,0.42\n"},
      {"four values", "h\n1/15/2010 13 1.25 6.0 270\n",
       "At line 71 of file VORNE_ZAD_1\nError: End of file\n"
       "zad2vorne: stn1.txt:2: 1/15/2010 13 1.25 6.0 270\n"},
      // Control bytes are shown as hexadecimal escapes; a long line is cut after 100 characters.
      {"control bytes in a long line",
       "h\n1/15/2010 13 1.25 6.0 x\x7f\xff" + std::string(120, 'y') + "\n",
       "At line 71 of file VORNE_ZAD_1\nError: Bad integer for item 4 in list input\n"
       "zad2vorne: stn1.txt:2: 1/15/2010 13 1.25 6.0 x\\x7F\\xFF" +
           std::string(75, 'y') + "...\n"},
  };
  for (const data_failure_case& c : cases) {
    SCOPED_TRACE(c.name);
    scoped_temp_dir dir;
    write_one_station_list("0.1");
    write_file("stn1.txt", c.data);
    const auto outcome = convert_here();
    EXPECT_EQ(outcome.status, 2);
    // The progress line is written before the data file is read, so it is there even when the
    // header is missing.
    EXPECT_EQ(outcome.out, std::string(prompt) + progress(1, "STN1"));
    EXPECT_EQ(outcome.err, c.report);
    // The station line is written only once the first line is skipped.
    const bool station_line = c.report.find("line 55") == std::string::npos;
    const std::string body = station_line ? records({stn1_line}) : "";
    expect_series({body, body, body, body, body});
  }
}

TEST(run, report_points_at_the_data_line_by_its_number_in_the_file) {
  scoped_temp_dir dir;
  write_one_station_list("0.1");
  // Line 3 is longer than a data line: the characters beyond count for nothing, not as a line.
  write_file("stn1.txt", "h\r\n1/15/2010 13 1 6 270 8 0\r\n1/15/2010 14 1 6 270 8 0" +
                             std::string(1200, ' ') + "x\r\n1/15/2010 15 1 6 2x 8 0\r\n");
  const auto outcome = convert_here();
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.err,
            "At line 71 of file VORNE_ZAD_1\nError: Bad integer for item 4 in list input\n"
            "zad2vorne: stn1.txt:4: 1/15/2010 15 1 6 2x 8 0\n");
}

// The first two stations share a.txt and succeed, and the third fails when its file is opened. The
// hs series file is a failing case because the program itself has it open for writing at that
// moment.
TEST(run, failing_open_of_the_third_data_file_keeps_two_blocks) {
  const failure_case cases[] = {
      {"missing", "S3 missing.txt 1 2 D 0\n", "Error: File 'missing.txt' does not exist\n"},
      {"a series file", "S3 hs_ZAD_v1.VORNE 1 2 D 0\n",
       "Error: File already opened in another unit\n"},
      {"a directory", "S3 sub 1 2 D 0\n", "Error: 'sub' is a directory\n"},
  };
  for (const failure_case& c : cases) {
    SCOPED_TRACE(c.name);
    scoped_temp_dir dir;
    std::filesystem::create_directory("sub");
    write_file("ZAD_Stations_v1.txt",
               "3\nheader\nS1 a.txt 1 2 D 0\nS2 a.txt 1 2 D 0\n" + std::string(c.station_list));
    write_file("a.txt", "header\n1/15/2010 13 1.25 6.0 270 8.5 0.42\n");
    const auto outcome = convert_here();
    EXPECT_EQ(outcome.status, 2);
    // The third progress line is there although the station fails, because it is written before
    // the data file is opened.
    EXPECT_EQ(outcome.out,
              std::string(prompt) + progress(1, "S1") + progress(2, "S2") + progress(3, "S3"));
    EXPECT_EQ(outcome.err,
              "At line 54 of file VORNE_ZAD_1 (unit = 11, file = '')\n" + std::string(c.report));
    const std::string block =
        records({station_line("S1"), std::string(jan_15_13h) + "        1.2500"});
    // The file ends with the record of S2. The station line of S3 would follow a successful open
    // and a skipped header, so it must not appear.
    EXPECT_EQ(read_file("hs_ZAD_v1.VORNE"),
              headers(all_series[0]) + block +
                  records({station_line("S2"), std::string(jan_15_13h) + "        1.2500"}));
  }
}

// The water level of each record line, as written.
std::string water_levels(std::string_view conv, std::string_view data) {
  // Each call overwrites both input files, and the run replaces the series files, so one temporary
  // directory serves several calls in a row.
  write_one_station_list(conv);
  write_file("stn1.txt", data);
  const auto outcome = convert_here();
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  const std::string text = read_file("watlev_ZAD_v1.VORNE");
  std::string values;
  std::size_t start = 0;
  // Records are found by their date columns, so the data must be of January 15, 2010, 13 h; other
  // records would be passed over without notice. The value is the 14 characters behind the date,
  // blanks included: eight blanks and 0.5200, for example. The bars keep neighbouring values
  // apart.
  while ((start = text.find(jan_15_13h, start)) != std::string::npos) {
    values += text.substr(start + jan_15_13h.size(), 14) + "|";
    start += jan_15_13h.size();
  }
  return values;
}

// The offset is added to real values only: 0.42 + 0.1 = 0.52 and -0.5 + 0.3 = -0.2, while -1.2 is
// first turned into -999 and then left alone. A conv of -9999 means no offset, so 0.42 stays 0.42.
TEST(run, water_levels_come_from_their_own_line_only) {
  scoped_temp_dir dir;
  // A five-value line gets a missing water level, not the one of the line before.
  EXPECT_EQ(water_levels("0.1",
                         "h\n1/15/2010 13 1.25 6.0 270 8.5 0.42\n"
                         "1/15/2010 13 1.25 6.0 270 8.5\n"),
            "        0.5200|     -999.0000|");
  // A missing or cleaned-away water level is never shifted by the datum offset.
  EXPECT_EQ(water_levels("0.3",
                         "h\n1/15/2010 13 1.25 6.0 270 8.5\n"
                         "1/15/2010 13 1.25 6.0 270 8.5 -1.2\n"
                         "1/15/2010 13 1.25 6.0 270 8.5 -0.5\n"),
            "     -999.0000|     -999.0000|       -0.2000|");
  EXPECT_EQ(water_levels("-9999",
                         "h\n1/15/2010 13 1.25 6.0 270 8.5 -1.2\n"
                         "1/15/2010 13 1.25 6.0 270 8.5 0.42\n"),
            "     -999.0000|        0.4200|");
  // A NaN water level is a value, not a missing one.
  EXPECT_EQ(water_levels("0.5", "h\n1/15/2010 13 1.25 6.0 270 8.5 nan\n"), "           NaN|");
}

// The water level must not survive the change of station either. The first search also shows that
// the line of S2 follows directly on the record of S1, and the second that the missing value is
// written as -999 without the offset of 0.1.
TEST(run, a_five_value_line_of_the_next_station_has_no_water_level) {
  scoped_temp_dir dir;
  write_file("ZAD_Stations_v1.txt", "2\nheader\nS1 a.txt 1 2 D 0.1\nS2 b.txt 1 2 D 0.1\n");
  write_file("a.txt", "h\n1/15/2010 13 1.25 6.0 270 8.5 0.42\n");
  write_file("b.txt", "h\n1/15/2010 13 1.25 6.0 270 8.5\n");
  const auto outcome = convert_here();
  EXPECT_EQ(outcome.status, 0);
  const std::string text = read_file("watlev_ZAD_v1.VORNE");
  EXPECT_NE(text.find(std::string(jan_15_13h) + "        0.5200\r\n S2 "), std::string::npos);
  EXPECT_NE(text.find(std::string(jan_15_13h) + "     -999.0000\r\n"), std::string::npos);
}

// line is one data line without its line end, and hs_record the record expected for it in the hs
// file, also without its line end.
struct line_case {
  std::string_view name;
  std::string_view line;
  std::string_view hs_record;
};

// Hours from 100 on are divided by 100 and the minutes dropped: 1330 gives 13 and 100 gives 1,
// while 99 and -5 stay. 2147483647 still leaves 21474836, eight digits for a column of seven, so
// the column is filled with asterisks. For hs the limit belongs to the missing values: -1 becomes
// -999, -0.99 stays. In a date without slashes the whole text is the year, with one slash the
// month comes first, and the absent parts are 0.
TEST(run, data_lines_are_cut_cleaned_and_written) {
  const line_case cases[] = {
      {"hour as HHMM", "1/15/2010 1330 1.25 6.0 270 8.5",
       "   2010      1     15     13      0      0        1.2500"},
      {"hour 99 stays", "1/15/2010 99 1.25 6.0 270 8.5",
       "   2010      1     15     99      0      0        1.2500"},
      {"hour 100", "1/15/2010 100 1.25 6.0 270 8.5",
       "   2010      1     15      1      0      0        1.2500"},
      {"negative hour stays", "1/15/2010 -5 1.25 6.0 270 8.5",
       "   2010      1     15     -5      0      0        1.2500"},
      {"hs -1 is missing", "1/15/2010 13 -1 6.0 270 8.5",
       "   2010      1     15     13      0      0     -999.0000"},
      {"hs -0.99 stays", "1/15/2010 13 -0.99 6.0 270 8.5",
       "   2010      1     15     13      0      0       -0.9900"},
      {"null hs is missing", "1/15/2010 13,,6.0 270 8.5",
       "   2010      1     15     13      0      0     -999.0000"},
      {"no slash", "2010 13 1.25 6.0 270 8.5",
       "   2010      0      0     13      0      0        1.2500"},
      {"one slash", "7/2010 13 1.25 6.0 270 8.5",
       "   2010      7      0     13      0      0        1.2500"},
      {"hour too wide", "1/15/2010 2147483647 1.25 6.0 270 8.5",
       "   2010      1     15*******      0      0        1.2500"},
  };
  for (const line_case& c : cases) {
    SCOPED_TRACE(c.name);
    scoped_temp_dir dir;
    write_one_station_list("0");
    write_file("stn1.txt", "h\n" + std::string(c.line) + "\n");
    const auto outcome = convert_here();
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(read_file("hs_ZAD_v1.VORNE"),
              headers(all_series[0]) + records({stn1_line, c.hs_record}));
  }
}

// Zero is a valid direction and stays. There is no upper limit: 400 is written as it is, neither
// wrapped around at 360 nor treated as missing.
TEST(run, direction_below_zero_is_missing) {
  scoped_temp_dir dir;
  write_one_station_list("0");
  write_file("stn1.txt",
             "h\n1/15/2010 13 1 6 -1 8\n1/15/2010 13 1 6 0 8\n1/15/2010 13 1 6 400 8\n");
  ASSERT_EQ(convert_here().status, 0);
  const std::string date(jan_15_13h);
  EXPECT_EQ(read_file("dir_ZAD_v1.VORNE"),
            headers(all_series[1]) + records({stn1_line, date + "          -999",
                                              date + "             0", date + "           400"}));
}

// The files differ in their line ends alone: LF, CR LF, and a single CR between the records with
// no line end after the last. Unlike a header, a last data line without its line end still counts.
TEST(run, line_ends_and_long_lines_give_the_same_records) {
  const std::string line = "1/15/2010 13 1.25 6.0 270 8.5 0.42";
  // The line has 34 characters, so 964 blanks bring it to 998. The 99 then fills places 999 and
  // 1000, and " more" lies past the limit. The 99 is one value more than a line needs and must not
  // change the record.
  std::string long_line = line + std::string(1000 - line.size() - 2, ' ') + "99 more";
  const std::string_view files[] = {
      "h\n1/15/2010 13 1.25 6.0 270 8.5 0.42\n1/15/2010 13 1.25 6.0 270 8.5 0.42\n",
      "h\r\n1/15/2010 13 1.25 6.0 270 8.5 0.42\r\n1/15/2010 13 1.25 6.0 270 8.5 0.42\r\n",
      "h\n1/15/2010 13 1.25 6.0 270 8.5 0.42\r1/15/2010 13 1.25 6.0 270 8.5 0.42",
  };
  std::string expected;
  for (std::string_view data : files) {
    SCOPED_TRACE(data);
    scoped_temp_dir dir;
    write_one_station_list("0.1");
    write_file("stn1.txt", data);
    ASSERT_EQ(convert_here().status, 0);
    const std::string written = read_file("watlev_ZAD_v1.VORNE") + read_file("hs_ZAD_v1.VORNE");
    // The first file sets the expectation and is compared with itself; the other two, and the long
    // line after the loop, are measured against it.
    if (expected.empty()) expected = written;
    EXPECT_EQ(written, expected);
  }
  // The directories of the loop are gone with their rounds, so the long line needs a new one with
  // its own station list.
  scoped_temp_dir dir;
  write_one_station_list("0.1");
  // The characters past the 1000th are not part of the line.
  write_file("stn1.txt", "h\n" + long_line + "\n" + line + "\n");
  ASSERT_EQ(convert_here().status, 0);
  EXPECT_EQ(read_file("watlev_ZAD_v1.VORNE") + read_file("hs_ZAD_v1.VORNE"), expected);
}

// The empty line counts as one that begins with a blank. The text behind it would fail as a date,
// so status 0 shows that reading really stopped there.
TEST(run, a_line_beginning_with_a_blank_ends_the_data_lines) {
  scoped_temp_dir dir;
  write_file("ZAD_Stations_v1.txt", "2\nheader\nS1 a.txt 1 2 D 0\nS2 a.txt 1 2 D 0\n");
  write_file("a.txt", "h\n1/15/2010 13 1.25 6.0 270 8.5\n\nnot a data line\n");
  ASSERT_EQ(convert_here().status, 0);
  // Both stations read the same file from its start.
  const std::string block = records({std::string(jan_15_13h) + "        1.2500"});
  EXPECT_EQ(read_file("hs_ZAD_v1.VORNE"), headers(all_series[0]) + records({station_line("S1")}) +
                                              block + records({station_line("S2")}) + block);
}

// On Linux, /dev/full refuses every write for lack of space. The failure of the console text turns
// the status into 2, yet the series files are complete: with a count of 0 that means their
// headers.
TEST(run, refused_standard_output_is_reported) {
  scoped_temp_dir dir;
  write_file("ZAD_Stations_v1.txt", "0\nheader\n");
  const auto outcome = run_binary("/dev/full", "err.txt");
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.err, "Error: Cannot write standard output: No space left on device\n");
  expect_series({});
}

TEST(run, standard_output_that_a_parent_made_non_blocking_loses_nothing) {
  // 5,000 progress lines are more than a pipe holds; the reader takes them only later.
  scoped_temp_dir dir;
  // Every station reads the same data file with nothing but a header, so the run consists almost
  // wholly of progress lines. The list and the expected console text grow side by side in the loop
  // and so keep the same order.
  constexpr int stations = 5000;
  std::string list = std::to_string(stations) + "\nstnid filename lon lat datum conv\n";
  std::string expected(prompt);
  for (int i = 1; i <= stations; ++i) {
    std::string id = "S";
    id += std::to_string(i);
    list += id + " d.txt 1 2 D 0\n";
    expected += progress(i, id);
  }
  write_file("ZAD_Stations_v1.txt", list);
  write_file("d.txt", "date hour hs tm dir tp watlev\n");
  testing_support::late_reader_pipe out;
  const int err = ::open("err.txt", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  // run_program is called directly, with the pipe and an ordinary file as its two outputs, so the
  // test decides what kind of descriptor it writes to. A write that finds the pipe full must be
  // continued later, not given up or counted as an error.
  const int status = convert::run_program(out.write_end(), err);
  ::close(err);
  const std::string received = out.finish();
  EXPECT_EQ(status, 0);
  EXPECT_EQ(read_file("err.txt"), "");
  // The sizes are compared first, so lost output shows as two numbers. The texts are then compared
  // inside EXPECT_TRUE, which keeps a mismatch from printing thousands of lines.
  EXPECT_EQ(received.size(), expected.size());
  EXPECT_TRUE(received == expected);
}

// Both outputs go to one file, so its content shows the order of writing: the error report comes
// first, and the prompt, though produced earlier, follows. As there is one file, checking
// outcome.out covers both.
TEST(run, executable_reports_before_the_console_block_in_a_shared_file) {
  scoped_temp_dir dir;
  const auto outcome = run_binary("both.txt", "both.txt");
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.out,
            "At line 17 of file VORNE_ZAD_1 (unit = 20, file = '')\n"
            "Error: File 'ZAD_Stations_v1.txt' does not exist\n" +
                std::string(prompt));
}

TEST(run, executable_converts_the_bundled_examples) {
  // The path goes from this source file up two levels, to the directory that holds both tests and
  // examples. It is used after scoped_temp_dir has moved to another directory, so the compiler
  // must have been given an absolute path.
  const std::filesystem::path examples =
      std::filesystem::path(std::source_location::current().file_name())
          .parent_path()
          .parent_path() /
      "examples";
  scoped_temp_dir dir;
  // Without the recursive option, copy takes the files directly in network and leaves out
  // subdirectories, so the example's input must lie flat.
  std::filesystem::copy(examples / "network", ".");
  const auto outcome = run_binary("out.txt", "err.txt");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.out, read_file(examples / "expected" / "console.txt"));
  // The comparison covers whole files, headers and line ends included, so a deliberate change of
  // the format needs new files in examples/expected.
  for (const series_file& s : all_series) {
    SCOPED_TRACE(s.file);
    EXPECT_EQ(read_file(s.file), read_file(examples / "expected" / s.file));
  }
}

}  // namespace
