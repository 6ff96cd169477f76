// SPDX-License-Identifier: Apache-2.0
// Check mode: every problem a run would stop at, in the run's own words, a summary of each
// station, and no series file touched.

#include "convert/check.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <source_location>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "check_testing.h"
#include "convert/record_time.h"
#include "testing/expected_output.h"
#include "testing/run_capture.h"
#include "testing/temp_dir.h"

namespace {

using check_testing::copy_examples;
using check_testing::examples;
using check_testing::expect_every_gap;
using check_testing::many_gaps_data;
using check_testing::records_of;
using check_testing::replace_in;
using testing_support::all_series;
using testing_support::convert_here;
using testing_support::file_exists;
using testing_support::read_file;
using testing_support::run_binary;
using testing_support::run_outcome;
using testing_support::run_setup;
using testing_support::scoped_temp_dir;
using testing_support::series_file;
using testing_support::write_file;

// The summary of the bundled network, counted from its files: csi06.txt gives hs -999 once,
// 'csi 09 waves.txt' watlev -999 once, 42040.txt has no water levels, and gi01.txt writes four
// hours as HHMM (0400, 1400, 1000, 2000; 0000 is hour 0).
// clang-format off
constexpr std::string_view examples_summary =
    "#  stnid      file              lines  first          last              hs     tm    dir     tp  watlev  hhmm  unordered\n"
    "1  CSI06      csi06.txt            30  2010-01-14 00  2010-01-15 05  1 (0)  0 (0)  0 (0)  0 (0)   0 (0)     0          0\n"
    "2  CSI09      csi 09 waves.txt     36  2010-01-14 00  2010-01-15 11  0 (0)  0 (0)  0 (0)  0 (0)   1 (0)     0          0\n"
    "3  BUOY42040  42040.txt            42  2010-01-14 00  2010-01-15 17  0 (0)  0 (0)  0 (0)  0 (0)  42 (0)     0          0\n"
    "4  GI01       gi01.txt             48  2010-01-14 00  2010-01-15 23  0 (0)  0 (0)  0 (0)  0 (0)   0 (0)     4          0\n"
    "   total      4 stations          156  -              -              1 (0)  0 (0)  0 (0)  0 (0)  43 (0)     4          0\n"
    "\n"
    "#  stnid      step  largest gap  hs  tm  dir  tp  watlev  time\n"
    "1  CSI06       1 h            -   0   0    0   0       0     0\n"
    "2  CSI09       1 h            -   0   0    0   0       0     0\n"
    "3  BUOY42040   1 h            -   0   0    0   0       0     0\n"
    "4  GI01        1 h            -   0   0    0   0       0     0\n"
    "   total         -            -   0   0    0   0       0     0\n";
// clang-format on

/// Runs `action` with `directory` as the current directory, then returns to the one before:
/// `-C` changes the directory of the whole test process.
template <typename Action>
auto in_directory(const std::filesystem::path& directory, Action&& action) {
  // The action has to return a value, because `result` holds it across the change back; callers
  // with nothing to give return 0 from their lambda. Paths used inside the action are relative to
  // `directory`, and `directory` itself is resolved against the directory that is current at the
  // call.
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(directory);
  auto result = action();
  // `before` is an absolute path, so the way back works from wherever the action has left the
  // process, also after a `-C` that moved it a level further down.
  std::filesystem::current_path(before);
  return result;
}

/// The bytes of the five series files, "-" for one that does not exist.
std::string series_state() {
  // The text keeps three states apart: "=-" for no file, "=[]" for an empty one and "=[bytes]" for
  // the rest. A check that created, emptied or rewrote a series file would therefore change it.
  // The files come in the order of `all_series` (hs, dir, tm, tp, watlev), which the expected
  // texts repeat.
  std::string state;
  for (const series_file& s : all_series) {
    state += s.file;
    if (file_exists(s.file)) {
      state += "=[";
      state += read_file(s.file);
      state += "]\n";
    } else {
      state += "=-\n";
    }
  }
  return state;
}

TEST(check, clean_examples_give_status_0_and_their_summary) {
  scoped_temp_dir dir;
  copy_examples(".");
  const auto outcome = convert_here({"--check"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.out, examples_summary);
  // The bundled network has no series files, so five dashes after a successful check show that it
  // created none, not even empty ones.
  EXPECT_EQ(series_state(),
            "hs_ZAD_v1.VORNE=-\ndir_ZAD_v1.VORNE=-\ntm_ZAD_v1.VORNE=-\ntp_ZAD_v1.VORNE=-\n"
            "watlev_ZAD_v1.VORNE=-\n");
}

/// A check of one station, data file s.txt of `lines`, with the limits file `limits` (none when
/// empty; "@NAME" names a file that is not there): its status, standard error, and the station's
/// lines of the two tables.
std::string checked_station(std::string_view limits, const std::vector<std::string_view>& lines) {
  // The directory lasts for one call, so neither the limits file nor the data of one case can
  // reach the next.
  scoped_temp_dir dir;
  // The conv of -9999 means no offset, so water levels appear in the warnings as the data line
  // gives them: 0.2 is shown as 0.2000.
  write_file("ZAD_Stations_v1.txt", "1\nstnid filename lon lat datum conv\nS1 s.txt 1 2 D -9999\n");
  std::string data = "header\n";
  for (const std::string_view line : lines) data += std::string(line) + "\n";
  write_file("s.txt", data);
  std::vector<std::string> args = {"--check"};
  // The name after "@" goes to `--limits` without a file being written, which gives the check a
  // limits file it cannot open. An empty `limits` adds no option at all, so the built-in limits
  // apply.
  if (limits.starts_with("@")) {
    args.insert(args.end(), {"--limits", std::string(limits.substr(1))});
  } else if (!limits.empty()) {
    write_file("l.txt", std::string(limits));
    args.insert(args.end(), {"--limits", "l.txt"});
  }
  // The pointers are taken once `args` is complete. A later insertion could move the strings and,
  // with short ones stored inside the string objects, leave the pointers dangling.
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  const auto outcome = convert_here(argv);
  // The status and the whole of standard error come first, so a warning too many fails a case just
  // as one too few does.
  std::string text = "status " + std::to_string(outcome.status) + "\n" + outcome.err;
  // The station's line of each table: lines 2 and 6 of standard output.
  std::size_t at = 0;
  for (int line = 1; at < outcome.out.size(); ++line) {
    const std::size_t end = outcome.out.find('\n', at);
    if (line == 2 || line == 6) text += outcome.out.substr(at, end - at + 1);
    at = end + 1;
  }
  return text;
}

// One row of the table below: the two inputs of `checked_station` and the complete text that it
// must return.
struct time_case {
  std::string_view name;
  // Given in the form `checked_station` takes: the text of a limits file, "@" and a name for one
  // that is not there, or empty for none.
  std::string_view limits;
  // Data lines without the header. They also set the timing: after 1/1 hour 23, the hour 2400
  // stands for 1/2 hour 0, so a following line of 1/2 hour 0 has the same time and is the one
  // reported as out of order, not the line with 2400.
  std::vector<std::string_view> lines;
  // Status, messages, then the station's line of the counts table and of the warnings table. The
  // column widths belong to the text, so a change in the layout of either table shows up in every
  // row that reaches the tables.
  std::string_view expected;
};

// One time model for the tables and the warnings, and the check's smaller faults: each row
// failed before the time module and the changes beside it.
TEST(check, times_and_values_as_the_tables_and_warnings_agree_on_them) {
  // clang-format off
  const time_case cases[] = {
      {"a line without an hour takes no part in the timing",
       "",
       {"1/15/2010 0 1.0 5.0 180 8.0 0.1", "1/15/2010 1 1.0 5.0 180 8.0 0.1", "1/15/2010 ,1 5 180 8 0.1", "1/15/2010 2 1.0 5.0 180 8.0 0.1"},
       "status 0\n"
       "zad2vorne: s.txt:4: warning: range time 2010-01-15 without an hour: 1/15/2010 ,1 5 180 8 0.1\n"
       "1  S1     s.txt          4  2010-01-15 00  2010-01-15 02  0 (0)  0 (0)  0 (0)  0 (0)   0 (0)     0          0\n"
       "1  S1      1 h            -   0   0    0   0       0     1\n"},
      {"hour 24 is the next day's hour 0 in both tables and the warnings",
       "",
       {"1/1/2010 23 1.0 5.0 180 8.0 0.1", "1/1/2010 2400 1.0 5.0 180 8.0 0.1", "1/2/2010 0 1.0 5.0 180 8.0 0.1", "1/2/2010 1 1.0 5.0 180 8.0 0.1"},
       "status 0\n"
       "zad2vorne: s.txt:4: warning: order time 2010-01-02 00 not later than 2010-01-02 00: 1/2/2010 0 1.0 5.0 180 8.0 0.1\n"
       "1  S1     s.txt          4  2010-01-01 23  2010-01-02 01  0 (0)  0 (0)  0 (0)  0 (0)   0 (0)     1          1\n"
       "1  S1      1 h            -   0   0    0   0       0     1\n"},
      {"dates that do not exist are range time warnings with their own text",
       "",
       {"1/14/2015 18 1.0 5.0 180 8.0 0.1", "13/14/2015 19 1.0 5.0 180 8.0 0.1", "1/45/2015 20 1.0 5.0 180 8.0 0.1", "1/14/2015 99 1.0 5.0 180 8.0 0.1", "-2147483648/21/2015 19 1.0 5.0 180 8.0 0.1", "2/29/2015 1 1.0 5.0 180 8.0 0.1", "1/14/2015 21 1.0 5.0 180 8.0 0.1"},
       "status 0\n"
       "zad2vorne: s.txt:3: warning: range time 2015-13-14 19 does not exist: 13/14/2015 19 1.0 5.0 180 8.0 0.1\n"
       "zad2vorne: s.txt:4: warning: range time 2015-01-45 20 does not exist: 1/45/2015 20 1.0 5.0 180 8.0 0.1\n"
       "zad2vorne: s.txt:5: warning: range time 2015-01-14 99 does not exist: 1/14/2015 99 1.0 5.0 180 8.0 0.1\n"
       "zad2vorne: s.txt:6: warning: range time 2015--214748364-21 19 does not exist: -2147483648/21/2015 19 1.0 5.0 180 8.0 0.1\n"
       "zad2vorne: s.txt:7: warning: range time 2015-02-29 01 does not exist: 2/29/2015 1 1.0 5.0 180 8.0 0.1\n"
       "1  S1     s.txt          7  2015-01-14 18  2015-01-14 21  0 (0)  0 (0)  0 (0)  0 (0)   0 (0)     0          0\n"
       "1  S1      3 h            -   0   0    0   0       0     5\n"},
      {"an hour past 24 is a range time warning, not an order one",
       "",
       {"1/1/2010 23 1.0 5.0 180 8.0 0.1", "1/1/2010 30 1.0 5.0 180 8.0 0.1", "1/2/2010 1 1.0 5.0 180 8.0 0.1"},
       "status 0\n"
       "zad2vorne: s.txt:3: warning: range time 2010-01-01 30 does not exist: 1/1/2010 30 1.0 5.0 180 8.0 0.1\n"
       "1  S1     s.txt          3  2010-01-01 23  2010-01-02 01  0 (0)  0 (0)  0 (0)  0 (0)   0 (0)     0          0\n"
       "1  S1      2 h            -   0   0    0   0       0     1\n"},
      {"the line after an unreadable line is compared with none, in the table too",
       "",
       {"1/1/2010 5 1.0 5.0 180 8.0 0.1", "x", "1/1/2010 3 1.0 5.0 180 8.0 0.1"},
       "status 2\n"
       "zad2vorne: s.txt:3: Bad value during integer read: x\n"
       "1  S1     s.txt          2  2010-01-01 05  2010-01-01 03  0 (0)  0 (0)  0 (0)  0 (0)   0 (0)     0          0\n"
       "1  S1        -            -   0   0    0   0       0     0\n"},
      {"a negative zero is shown as the series file has it",
       "",
       {"1/1/2010 0 1.0 5.0 180 -0.0 0.1", "1/1/2010 1 1.0 5.0 180 8.0 0.1"},
       "status 0\n"
       "zad2vorne: s.txt:2: warning: range tp -0.0000 outside 0.0001 to 30.0000: 1/1/2010 0 1.0 5.0 180 -0.0 0.1\n"
       "1  S1     s.txt          2  2010-01-01 00  2010-01-01 01  0 (0)  0 (0)  0 (0)  0 (0)   0 (0)     0          0\n"
       "1  S1      1 h            -   0   0    0   1       0     0\n"},
      {"negative zeros beside a spike, before a rate and in a flat run, as the series file has them",
       "watlev flat 3\n",
       {"1/1/2010 0 1.0 5.0 180 8.0 0.1", "1/1/2010 1 1.0 5.0 180 8.0 -0.0", "1/1/2010 2 1.0 5.0 180 8.0 3", "1/1/2010 3 1.0 5.0 180 8.0 -0.00001", "1/1/2010 4 1.0 5.0 180 8.0 -0.0", "1/1/2010 5 1.0 5.0 180 8.0 -0.0", "1/1/2010 6 1.0 5.0 180 8.0 3"},
       "status 0\n"
       "zad2vorne: s.txt:3: warning: spike watlev -0.0000 between 0.1000 and 3.0000, more than 0.5000 from their mean: 1/1/2010 1 1.0 5.0 180 8.0 -0.0\n"
       "zad2vorne: s.txt:4: warning: spike watlev 3.0000 between -0.0000 and -0.0000, more than 0.5000 from their mean: 1/1/2010 2 1.0 5.0 180 8.0 3\n"
       "zad2vorne: s.txt:4: warning: rate watlev 3.0000 from -0.0000 in 1 h, more than 2.0000 an hour: 1/1/2010 2 1.0 5.0 180 8.0 3\n"
       "zad2vorne: s.txt:5: warning: spike watlev -0.0000 between 3.0000 and -0.0000, more than 0.5000 from their mean: 1/1/2010 3 1.0 5.0 180 8.0 -0.00001\n"
       "zad2vorne: s.txt:5: warning: rate watlev -0.0000 from 3.0000 in 1 h, more than 2.0000 an hour: 1/1/2010 3 1.0 5.0 180 8.0 -0.00001\n"
       "zad2vorne: s.txt:5: warning: flat watlev -0.0000 on 3 lines, 3 or more: 1/1/2010 3 1.0 5.0 180 8.0 -0.00001\n"
       "zad2vorne: s.txt:7: warning: spike watlev -0.0000 between -0.0000 and 3.0000, more than 0.5000 from their mean: 1/1/2010 5 1.0 5.0 180 8.0 -0.0\n"
       "zad2vorne: s.txt:8: warning: rate watlev 3.0000 from -0.0000 in 1 h, more than 2.0000 an hour: 1/1/2010 6 1.0 5.0 180 8.0 3\n"
       "1  S1     s.txt          7  2010-01-01 00  2010-01-01 06  0 (0)  0 (0)  0 (0)  0 (0)   0 (0)     0          0\n"
       "1  S1      1 h            -   0   0    0   0       8     0\n"},
      {"directions turn the short way when their spike and rate tests are on",
       "dir spike 30\ndir rate 30\n",
       {"1/1/2010 0 1.0 5.0 350 8.0 0.1", "1/1/2010 1 1.1 5.1 10 8.1 0.2", "1/1/2010 2 1.0 5.0 350 8.0 0.1", "1/1/2010 3 1.1 5.1 10 8.1 0.2", "1/1/2010 4 1.1 5.1 100 8.1 0.2", "1/1/2010 5 1.1 5.1 10 8.1 0.2"},
       "status 0\n"
       "zad2vorne: s.txt:5: warning: spike dir 10 between 350 and 100, more than 30 from their mean: 1/1/2010 3 1.1 5.1 10 8.1 0.2\n"
       "zad2vorne: s.txt:6: warning: spike dir 100 between 10 and 10, more than 30 from their mean: 1/1/2010 4 1.1 5.1 100 8.1 0.2\n"
       "zad2vorne: s.txt:6: warning: rate dir 100 from 10 in 1 h, more than 30 an hour: 1/1/2010 4 1.1 5.1 100 8.1 0.2\n"
       "zad2vorne: s.txt:7: warning: rate dir 10 from 100 in 1 h, more than 30 an hour: 1/1/2010 5 1.1 5.1 10 8.1 0.2\n"
       "1  S1     s.txt          6  2010-01-01 00  2010-01-01 05  0 (0)  0 (0)  0 (0)  0 (0)   0 (0)     0          0\n"
       "1  S1      1 h            -   0   0    4   0       0     0\n"},
      {"time range off switches the time range test off",
       "time range off\n",
       {"1/15/2010 0 1.0 5.0 180 8.0 0.1", "1/15/2010 99 1.0 5.0 180 8.0 0.1"},
       "status 0\n"
       "1  S1     s.txt          2  2010-01-15 00  2010-01-15 00  0 (0)  0 (0)  0 (0)  0 (0)   0 (0)     0          0\n"
       "1  S1        -            -   0   0    0   0       0     0\n"},
      {"a leading + is taken in a limits file",
       "hs spike +0.5\nwatlev rate +0.05\n",
       {"1/15/2010 0 1.0 5.0 180 8.0 0.1", "1/15/2010 1 1.0 5.0 180 8.0 0.2"},
       "status 0\n"
       "zad2vorne: s.txt:3: warning: rate watlev 0.2000 from 0.1000 in 1 h, more than 0.0500 an hour: 1/15/2010 1 1.0 5.0 180 8.0 0.2\n"
       "1  S1     s.txt          2  2010-01-15 00  2010-01-15 01  0 (0)  0 (0)  0 (0)  0 (0)   0 (0)     0          0\n"
       "1  S1      1 h            -   0   0    0   0       1     0\n"},
      {"a limits file that cannot be opened names no line 0",
       "@missing.txt",
       {"1/15/2010 0 1.0 5.0 180 8.0 0.1"},
       "status 2\n"
       "zad2vorne: missing.txt: File 'missing.txt' does not exist\n"},
  };
  // clang-format on
  for (const time_case& c : cases) {
    // A time that does not exist is left out of the timing, and its neighbours are compared with
    // each other: for hours 23, 30 and 1 of the next day, the step is the 2 h from 23 to 1 and no
    // gap is reported. An unreadable line differs, as it cuts the sequence: hour 3 after it is not
    // compared with hour 5 before it, so no order warning appears and the step stays "-".
    SCOPED_TRACE(c.name);
    // In the direction case the mean is taken along the shorter arc: 350 and 100 are 110 degrees
    // apart and their mean is 45, so 10 lies 35 away and exceeds the limit of 30. The turn from
    // 350 to 10 is 20 degrees, which passes both tests, where plain subtraction would give 340.
    EXPECT_EQ(checked_station(c.limits, c.lines), c.expected);
  }
}

// JSON Lines give every warning. A file with more lines of a gap's step than a check keeps is
// read again for the rest of them (a pipe, which cannot be, keeps them all: check_posix_test).
TEST(check, jsonl_gives_every_gap_of_a_file_read_again) {
  scoped_temp_dir dir;
  write_file("ZAD_Stations_v1.txt", "1\nh\nS1 s.txt 1 2 D -9999\n");
  write_file("s.txt", many_gaps_data());
  expect_every_gap(convert_here({"--check", "--format=jsonl"}));
}

// Each finding names the time of its own line: a spike the line before the one that shows it,
// a flat run its first line (read again for it).
TEST(check, jsonl_findings_give_the_time_of_their_own_line) {
  scoped_temp_dir dir;
  write_file("ZAD_Stations_v1.txt", "1\nh\nS1 s.txt 1 2 D -9999\n");
  write_file("s.txt",
             "h\n1/1/2010 22 1.0 5.0 180 8.0 0.1\n1/1/2010 23 1.0 5.0 180 8.0 0.9\n"
             "1/1/2010 24 1.0 5.0 180 8.0 0.1\n1/2/2010 1 1.0 5.0 180 30.5 0.2\n");
  write_file("l.txt", "hs flat 4\n");
  const auto outcome = convert_here({"--check", "--format=jsonl", "--limits", "l.txt"});
  // Findings alone leave the status at 0, since `--strict` is not given.
  EXPECT_EQ(outcome.status, 0);
  std::string times;
  for (const std::string& f : records_of(outcome.out, "finding")) {
    // Each of the three pieces runs from its key to the next comma, which works because neither a
    // line number, a time nor a test's name contains one.
    const std::size_t at = f.find("\"time\":");
    times += f.substr(f.find("\"line\":"), f.find(',', f.find("\"line\":")) - f.find("\"line\":")) +
             " " + f.substr(at, f.find(',', at) - at) + " " +
             f.substr(f.find("\"test\":"), f.find(',', f.find("\"test\":")) - f.find("\"test\":")) +
             "\n";
  }
  // The findings come in the order of their lines, not of their discovery: the flat run is known
  // last but printed first. Hour 24 of 1/1 counts as hour 0 of 1/2, so the last line follows it by
  // one hour and no gap is added.
  EXPECT_EQ(times,
            "\"line\":2 \"time\":\"2010-01-01T22:00:00Z\" \"test\":\"flat\"\n"
            "\"line\":3 \"time\":\"2010-01-01T23:00:00Z\" \"test\":\"spike\"\n"
            "\"line\":5 \"time\":\"2010-01-02T01:00:00Z\" \"test\":\"range\"\n");
}

// Each line of the fixture, and what it adds to its station's counts:
//   ALPHA (conv 0.5)
//   2 1/15/2010 22 ...                     first date-hour
//   3 1/15/2010 2300 -1.5 6.1 -5 8.6 -1    HHMM; hs, dir and watlev cleaned
//   4 1/16/2010 0 -999 -1 271 -0.99 0.3    hs given as -999; tm cleaned (-1); tp -0.99 stays
//   5 1/15/2010 23 1.0 6.0 270 8.5         five values: watlev missing; earlier than line 4
//   6 1/15/2010 23 1.0,,270 8.5 0.1        tm null; the same date-hour as line 5
//   7 1/16/2010 100 1.1 6.2 -999 8.7 -2.5  HHMM (hour 1); dir given as -999; watlev cleaned
//   8 1/16/2010 2 1.2 6.3 272 nan -0.4     NaN is a value; -0.4 + 0.5 stays; last date-hour
//   'B 2' (no offset, CR LF)
//   2 12/31/2009 23 ... -0.2               first; -0.2 stays
//   3 1/1/2010 0 ... (five values)         watlev missing
//   4 1/1/2010 0030 ... -999               hour 30, not HHMM, no time; watlev given as -999
//   5 " 1/1/2010 1 ..."                    a blank ends the data lines: not counted
//   EMPTY: a header only.
TEST(check, summary_counts_what_the_cleaning_does_to_each_station) {
  scoped_temp_dir dir;
  // The quotes keep the blank inside the name 'B 2' and the file name 'beta data.txt'. The offset
  // of 0.5 for ALPHA is added after the cleaning, so -0.4 is judged as it stands and kept, and -1
  // is removed before 0.5 could lift it.
  write_file("ZAD_Stations_v1.txt",
             "3\nstnid filename lon lat datum conv\n"
             "ALPHA alpha.txt -89.5 29.25 LOCAL 0.5\n"
             "'B 2' 'beta data.txt' -90 28 MSL -9999\n"
             "EMPTY empty.txt 1 2 D 0\n");
  write_file("alpha.txt",
             "date hour hs tm dir tp watlev\n"
             "1/15/2010 22 1.25 6.0 270 8.5 0.42\n"
             "1/15/2010 2300 -1.5 6.1 -5 8.6 -1\n"
             "1/16/2010 0 -999 -1 271 -0.99 0.3\n"
             "1/15/2010 23 1.0 6.0 270 8.5\n"
             "1/15/2010 23 1.0,,270 8.5 0.1\n"
             "1/16/2010 100 1.1 6.2 -999 8.7 -2.5\n"
             "1/16/2010 2 1.2 6.3 272 nan -0.4\n");
  write_file("beta data.txt",
             "header\r\n"
             "12/31/2009 23 0.5 4.0 180 5.0 -0.2\r\n"
             "1/1/2010 0 0.6 4.1 181 5.1\r\n"
             "1/1/2010 0030 0.7 4.2 182 5.2 -999\r\n"
             " 1/1/2010 1 not read\r\n"
             "x/1/2010 2 not read either\r\n");
  // A header without data lines is a valid file of 0 lines. A file without any bytes is a problem
  // instead, as in the problem network further down.
  write_file("empty.txt", "header only\n");
  const auto outcome = convert_here({"--check"});
  // The values that convert but look wrong are warnings: tp -0.99 stays and is below 0.0001,
  // lines 5 and 6 are out of order, line 7 comes 2 hours after line 6, tp NaN is no number, and
  // hour 0030 of 'B 2' is hour 30, which does not exist: it takes no part in the timing.
  EXPECT_EQ(outcome.status, 0);
  // ALPHA's times run 22, 23, 00, 23, 23, 01, 02. Two lines are not later than the one before, and
  // 23 to 01 is 2 h against a usual step of 1 h: these three make up the 3 in its time column. The
  // two tp warnings are -0.99 and NaN.
  EXPECT_EQ(outcome.err,
            "zad2vorne: alpha.txt:4: warning: range tp -0.9900 outside 0.0001 to 30.0000: "
            "1/16/2010 0 -999 -1 271 -0.99 0.3\n"
            "zad2vorne: alpha.txt:5: warning: order time 2010-01-15 23 not later than "
            "2010-01-16 00: 1/15/2010 23 1.0 6.0 270 8.5\n"
            "zad2vorne: alpha.txt:6: warning: order time 2010-01-15 23 not later than "
            "2010-01-15 23: 1/15/2010 23 1.0,,270 8.5 0.1\n"
            "zad2vorne: alpha.txt:7: warning: gap time 2010-01-16 01 after 2 h, usual step 1 h: "
            "1/16/2010 100 1.1 6.2 -999 8.7 -2.5\n"
            "zad2vorne: alpha.txt:8: warning: range tp NaN outside 0.0001 to 30.0000: "
            "1/16/2010 2 1.2 6.3 272 nan -0.4\n"
            "zad2vorne: beta data.txt:4: warning: range time 2010-01-01 30 does not exist: "
            "1/1/2010 0030 0.7 4.2 182 5.2 -999\n");
  // clang-format off
  EXPECT_EQ(outcome.out,
            "#  stnid  file           lines  first          last              hs     tm    dir     tp  watlev  hhmm  unordered\n"
            "1  ALPHA  alpha.txt          7  2010-01-15 22  2010-01-16 02  2 (1)  2 (1)  2 (1)  0 (0)   3 (2)     2          2\n"
            "2  B 2    beta data.txt      3  2009-12-31 23  2010-01-01 00  0 (0)  0 (0)  0 (0)  0 (0)   2 (0)     0          0\n"
            "3  EMPTY  empty.txt          0  -              -              0 (0)  0 (0)  0 (0)  0 (0)   0 (0)     0          0\n"
            "   total  3 stations        10  -              -              2 (1)  2 (1)  2 (1)  0 (0)   5 (2)     2          2\n"
            "\n"
            "#  stnid  step  largest gap  hs  tm  dir  tp  watlev  time\n"
            "1  ALPHA   1 h          2 h   0   0    0   2       0     3\n"
            "2  B 2     1 h            -   0   0    0   0       0     1\n"
            "3  EMPTY     -            -   0   0    0   0       0     0\n"
            "   total     -            -   0   0    0   2       0     4\n");
  // clang-format on
  EXPECT_FALSE(file_exists("hs_ZAD_v1.VORNE"));
}

// Problems in the station list (station 5's record) and in four data files. The stations read
// before the bad record are all checked; every bad data line is reported and skipped.
constexpr std::string_view problem_list =
    "6\nstnid filename lon lat datum conv\n"
    "S1 a.txt 1 2 D 0\n"
    "S2 b.txt 1 2 D 0\n"
    "S3 missing.txt 1 2 D 0\n"
    "S4 empty.txt 1 2 D 0\n"
    "S5 e.txt 1 n/a D 0\n"
    "S6 a.txt 1 2 D 0\n";

// The files match `problem_report` and `problem_summary` line for line, so a change here needs the
// same change in both. They go into the current directory, which lets the tests below place the
// network where they need it.
void write_problem_network() {
  // The list ends at the bad fifth record, so S6 is not read. That it names a.txt again makes this
  // visible: reading on would give a fifth row and report the problems of a.txt twice.
  write_file("ZAD_Stations_v1.txt", problem_list);
  write_file("a.txt",
             "h\n"
             "1/15/2010 13 1.25 6.0 270 8.5 0.42\n"
             "1/1x/2010 14 1.25 6.0 270 8.5 0.42\n"
             "1/15/2010 15 1.25 6.0 27O 8.5 0.42\n"
             "1/15/2010 16 -2 6.0 270 8.5\n");
  write_file("b.txt", "h\r\n\t1/15/2010 13 1.25 6.0 270 8.5\r\n1/15/2010 13 1.25 6.0 x\x7f\xff" +
                          std::string(120, 'y') + "\r\n1/15/2010 14 1.25 6.0 270\r\n");
  write_file("empty.txt", "");
}

const std::string problem_report =
    "zad2vorne: ZAD_Stations_v1.txt:7: Bad real number in item 4 of list input: "
    "S5 e.txt 1 n/a D 0\n"
    "zad2vorne: a.txt:3: Bad value during integer read: 1/1x/2010 14 1.25 6.0 270 8.5 0.42\n"
    "zad2vorne: a.txt:4: Bad integer for item 4 in list input: "
    "1/15/2010 15 1.25 6.0 27O 8.5 0.42\n"
    "zad2vorne: b.txt:2: Bad value during integer read: \\x091/15/2010 13 1.25 6.0 270 8.5\n"
    "zad2vorne: b.txt:3: Bad integer for item 4 in list input: 1/15/2010 13 1.25 6.0 x\\x7F\\xFF" +
    std::string(75, 'y') +
    "...\n"
    "zad2vorne: b.txt:4: End of file: 1/15/2010 14 1.25 6.0 270\n"
    "zad2vorne: missing.txt:0: File 'missing.txt' does not exist\n"
    "zad2vorne: empty.txt:0: End of file: end of file\n";

// clang-format off
constexpr std::string_view problem_summary =
    "#  stnid  file         lines  first          last              hs     tm    dir     tp  watlev  hhmm  unordered\n"
    "1  S1     a.txt            2  2010-01-15 13  2010-01-15 16  1 (1)  0 (0)  0 (0)  0 (0)   1 (0)     0          0\n"
    "2  S2     b.txt            0  -              -              0 (0)  0 (0)  0 (0)  0 (0)   0 (0)     0          0\n"
    "3  S3     missing.txt      0  -              -              0 (0)  0 (0)  0 (0)  0 (0)   0 (0)     0          0\n"
    "4  S4     empty.txt        0  -              -              0 (0)  0 (0)  0 (0)  0 (0)   0 (0)     0          0\n"
    "   total  4 stations       2  -              -              1 (1)  0 (0)  0 (0)  0 (0)   1 (0)     0          0\n"
    "\n"
    "#  stnid  step  largest gap  hs  tm  dir  tp  watlev  time\n"
    "1  S1        -            -   0   0    0   0       0     0\n"
    "2  S2        -            -   0   0    0   0       0     0\n"
    "3  S3        -            -   0   0    0   0       0     0\n"
    "4  S4        -            -   0   0    0   0       0     0\n"
    "   total     -            -   0   0    0   0       0     0\n";
// clang-format on

TEST(check, every_problem_is_reported_and_no_series_file_is_touched) {
  scoped_temp_dir dir;
  write_problem_network();
  // One earlier file with content and one without: the check must leave both as they are, so
  // emptying the first or removing the second would be noticed as well as creating one of the
  // other three.
  write_file("hs_ZAD_v1.VORNE", "earlier run\r\n");
  write_file("tp_ZAD_v1.VORNE", "");
  const std::string before = series_state();
  const auto outcome = convert_here({"--check"});
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.err, problem_report);
  EXPECT_EQ(outcome.out, problem_summary);
  // The comparison covers the contents too, so a file opened for writing and left empty would fail
  // here even though it still exists.
  EXPECT_EQ(series_state(), before);
}

TEST(check, executable_gives_the_same_bytes_and_statuses_with_a_directory) {
  scoped_temp_dir dir;
  std::filesystem::create_directory("bad");
  // The helper needs a result to return, hence the 0.
  in_directory("bad", [] {
    write_problem_network();
    return 0;
  });
  copy_examples("good");
  // The directory option is given in two forms and on either side of `--check`: as a separate
  // argument and joined to `-C`. Both must reach the same network, so the expected bytes are the
  // ones that hold without a directory.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--check", "-C", "bad"}, {"-Cbad", "--check"}}) {
    SCOPED_TRACE(args.front());
    const run_outcome outcome = run_binary(run_setup{}, args);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err, problem_report);
    EXPECT_EQ(outcome.out, problem_summary);
  }
  // The long form of the option, this time on the network without problems, so the statuses 0 and
  // 2 are both seen from the executable.
  const run_outcome outcome = run_binary(run_setup{}, {"--directory=good", "--check"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.out, examples_summary);
  for (const char* network : {"bad", "good"}) {
    // The check ran with these as its directories, so it is here that a series file would have
    // appeared, not in the directory of the test.
    EXPECT_EQ(in_directory(network, series_state),
              "hs_ZAD_v1.VORNE=-\ndir_ZAD_v1.VORNE=-\ntm_ZAD_v1.VORNE=-\ntp_ZAD_v1.VORNE=-\n"
              "watlev_ZAD_v1.VORNE=-\n");
  }
}

TEST(check, warnings_change_the_status_only_when_strict) {
  // A peak period of 0 is a warning and converts; a data file that is not there stops a run.
  const struct {
    bool warning;
    bool problem;
    bool strict;
    // A problem outranks a warning: with both present and `--strict` given, the status is 2, not
    // 3. Status 3 is left for the one combination of a warning, no problem and `--strict`.
    int status;
  } cases[] = {
      {false, false, false, 0}, {false, false, true, 0}, {true, false, false, 0},
      {true, false, true, 3},   {false, true, true, 2},  {true, true, false, 2},
      {true, true, true, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.warning) + std::to_string(c.problem) + std::to_string(c.strict));
    // Every case starts from a new copy of the network, as the changes below would otherwise pile
    // up from case to case.
    scoped_temp_dir dir;
    copy_examples(".");
    if (c.warning) {
      // The first 7.3 of that line becomes 0.0, which is below the lowest tp of 0.0001. The value
      // still converts, so this is a warning and not a problem.
      replace_in("csi 09 waves.txt", "1/14/2010 3 1.12 5.6 237 7.3 ",
                 "1/14/2010 3 1.12 5.6 237 0.0 ");
    }
    if (c.problem) std::filesystem::remove("42040.txt");
    std::vector<std::string> args = {"--check"};
    if (c.strict) args.push_back("--strict");
    const run_outcome outcome = run_binary(run_setup{}, args);
    EXPECT_EQ(outcome.status, c.status);
    // The warning is printed whatever the status is, also beside a problem and without `--strict`:
    // the option changes the status, not the messages.
    EXPECT_EQ(outcome.err.find(": warning: ") != std::string::npos, c.warning);
  }
}

TEST(check, in_process_with_a_directory) {
  scoped_temp_dir dir;
  copy_examples("net");
  for (const std::vector<const char*>& args :
       {std::vector<const char*>{"--check", "-C", "net"}, {"-C", "net", "--check"}}) {
    SCOPED_TRACE(args.front());
    // The call runs inside the test's own process, so `-C net` moves the test as well. The helper
    // with "." brings it back; without that, the second round would look for net inside net, and
    // the relative path checked below would be wrong.
    const run_outcome outcome = in_directory(".", [&] { return convert_here(args); });
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.out, examples_summary);
    EXPECT_FALSE(file_exists("net/hs_ZAD_v1.VORNE"));
  }
  // A directory that cannot be entered stops before anything is read.
  const run_outcome outcome = in_directory(".", [] {
    return convert_here({"--check", "-C", "x"});
  });
  EXPECT_EQ(outcome.status, 2);
  // Not even the tables are printed, unlike a check that enters its directory and finds a station
  // list missing there, which still gives them with 0 stations.
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "zad2vorne: cannot change to directory 'x': No such file or directory\n");
}

struct cap_case {
  // Number of unreadable lines in a.txt. The values are the cap of 20, one past it and well past
  // it; 45 leaves 25 for the closing line.
  int bad_lines;
  std::string_view more;  ///< the last line of a.txt's problems, if any
};

// The cap limits what is shown, not what is read. The good line after the bad ones and the second
// file make sure that reading goes on and that the count belongs to one file.
TEST(check, at_most_20_problems_are_shown_for_a_file) {
  const cap_case cases[] = {
      {20, ""},
      {21, "zad2vorne: a.txt: 1 more problems\n"},
      {45, "zad2vorne: a.txt: 25 more problems\n"},
  };
  for (const cap_case& c : cases) {
    SCOPED_TRACE(c.bad_lines);
    scoped_temp_dir dir;
    write_file("ZAD_Stations_v1.txt", "2\nheader\nS1 a.txt 1 2 D 0\nS2 b.txt 1 2 D 0\n");
    std::string a = "header\n";
    std::string shown;
    for (int i = 0; i < c.bad_lines; ++i) {
      // The hour is item 1 of the list and hs is item 2, so 1.2x is what the message names. The
      // running number in the hour gives each line a text of its own, so that lines shown in the
      // wrong order or twice would not match.
      const std::string line = "1/15/2010 " + std::to_string(i) + " 1.2x 6 270 8.5";
      a += line + "\n";
      if (i < 20) {
        shown += "zad2vorne: a.txt:" + std::to_string(i + 2) +
                 ": Bad real number in item 2 of list input: " + line + "\n";
      }
    }
    // It comes after all the bad lines. The table can show its time and a count of 1 only if the
    // file was read to the end, also with more problems than are shown.
    a += "1/16/2010 0 1.25 6.0 270 8.5 0.42\n";
    write_file("a.txt", a);
    // The count starts again with the next file.
    write_file("b.txt", "header\n1/16/2010 0 1.25 6.0 270 x\n");
    const auto outcome = convert_here({"--check"});
    EXPECT_EQ(outcome.status, 2);
    // The closing line of a.txt stands before the first problem of b.txt. With 20 bad lines it is
    // empty, as nothing was held back.
    EXPECT_EQ(outcome.err, shown + std::string(c.more) +
                               "zad2vorne: b.txt:2: Bad real number in item 5 of list input: "
                               "1/16/2010 0 1.25 6.0 270 x\n");
    // Only the good line counts.
    // clang-format off
    EXPECT_EQ(outcome.out,
              "#  stnid  file        lines  first          last              hs     tm    dir     tp  watlev  hhmm  unordered\n"
              "1  S1     a.txt           1  2010-01-16 00  2010-01-16 00  0 (0)  0 (0)  0 (0)  0 (0)   0 (0)     0          0\n"
              "2  S2     b.txt           0  -              -              0 (0)  0 (0)  0 (0)  0 (0)   0 (0)     0          0\n"
              "   total  2 stations      1  -              -              0 (0)  0 (0)  0 (0)  0 (0)   0 (0)     0          0\n"
              "\n"
              "#  stnid  step  largest gap  hs  tm  dir  tp  watlev  time\n"
              "1  S1        -            -   0   0    0   0       0     0\n"
              "2  S2        -            -   0   0    0   0       0     0\n"
              "   total     -            -   0   0    0   0       0     0\n");
    // clang-format on
  }
}

TEST(check, series_files_that_cannot_be_created_are_reported_in_channel_order) {
  if (!testing_support::symbolic_links) GTEST_SKIP() << "makes a symbolic link loop";
  scoped_temp_dir dir;
  write_file("ZAD_Stations_v1.txt", "1\nheader\nS1 a.txt 1 2 D 0\n");
  write_file("a.txt", "header\n1/15/2010 13 1.25 6.0 270 8.5 0.42\n");
  // Two obstacles at the first and the last series file, with an ordinary earlier file between
  // them. The link to itself cannot be resolved, which gives the system's message about too many
  // levels, while the directory gets a message of its own.
  std::filesystem::create_directory("hs_ZAD_v1.VORNE");
  std::filesystem::create_symlink("watlev_ZAD_v1.VORNE", "watlev_ZAD_v1.VORNE");
  write_file("tm_ZAD_v1.VORNE", "earlier run\r\n");
  const auto outcome = convert_here({"--check"});
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.err,
            "zad2vorne: hs_ZAD_v1.VORNE:0: 'hs_ZAD_v1.VORNE' is a directory\n"
            "zad2vorne: watlev_ZAD_v1.VORNE:0: Too many levels of symbolic links\n");
  // The data file is still read and counted after the two problems, whereas a run would stop at
  // the first.
  EXPECT_NE(outcome.out.find("\n1  S1     a.txt          1  2010-01-15 13"), std::string::npos)
      << outcome.out;
  EXPECT_TRUE(std::filesystem::is_directory("hs_ZAD_v1.VORNE"));
  // The earlier file, which could be opened, keeps its bytes, and the next line shows that a
  // series file that was not there is not left behind.
  EXPECT_EQ(read_file("tm_ZAD_v1.VORNE"), "earlier run\r\n");
  EXPECT_FALSE(file_exists("dir_ZAD_v1.VORNE"));
}

struct series_name_case {
  // The name as the station list gives it. Other spellings and a link must be recognised as the
  // same file, while the same name in another directory must not.
  std::string_view data_file;
  bool earlier_series_file;  ///< hs_ZAD_v1.VORNE is there from an earlier run
  // The complete standard error of the check; empty means status 0 for the check and the run
  // alike.
  std::string_view report;
};

TEST(check, a_data_file_that_is_a_series_file_is_open_in_another_unit) {
  if (!testing_support::symbolic_links) GTEST_SKIP() << "makes symbolic links";
  const series_name_case cases[] = {
      {"hs_ZAD_v1.VORNE", false,
       "zad2vorne: hs_ZAD_v1.VORNE:0: File already opened in another unit\n"},
      {"hs_ZAD_v1.VORNE", true,
       "zad2vorne: hs_ZAD_v1.VORNE:0: File already opened in another unit\n"},
      {"./watlev_ZAD_v1.VORNE", false,
       "zad2vorne: ./watlev_ZAD_v1.VORNE:0: File already opened in another unit\n"},
      {"sub/../hs_ZAD_v1.VORNE", true,
       "zad2vorne: sub/../hs_ZAD_v1.VORNE:0: File already opened in another unit\n"},
      {"link", true, "zad2vorne: link:0: File already opened in another unit\n"},
      // Another directory's file of that name is a data file like any other.
      {"sub/hs_ZAD_v1.VORNE", false, ""},
      {"sub/tp_ZAD_v1.VORNE", false,
       "zad2vorne: sub/tp_ZAD_v1.VORNE:0: File 'sub/tp_ZAD_v1.VORNE' does not exist\n"},
  };
  for (const series_name_case& c : cases) {
    SCOPED_TRACE(c.data_file);
    scoped_temp_dir dir;
    // A path may contain slashes, and in list-directed input a slash outside quotes ends the
    // record, so the name is quoted.
    write_file("ZAD_Stations_v1.txt", "1\nheader\nS1 '" + std::string(c.data_file) + "' 1 2 D 0\n");
    // The directory is needed by all the names with sub in them, also by sub/../hs_ZAD_v1.VORNE,
    // which the system cannot resolve unless sub exists.
    std::filesystem::create_directory("sub");
    write_file("sub/hs_ZAD_v1.VORNE", "header\n1/15/2010 13 1.25 6.0 270 8.5 0.42\n");
    if (c.earlier_series_file) write_file("hs_ZAD_v1.VORNE", "earlier run\r\n");
    // It is made in every case but used by the one that names it, where the earlier series file
    // exists and the link has a target.
    std::filesystem::create_symlink("hs_ZAD_v1.VORNE", "link");
    // The check has to come before the run. It creates nothing, so the run starts from the same
    // files; the other way round, the run's new series files would hide the cases where none was
    // there.
    const auto check = convert_here({"--check"});
    EXPECT_EQ(check.err, c.report);
    EXPECT_EQ(check.status, c.report.empty() ? 0 : 2);
    // A run stops with the same message.
    const auto run = convert_here();
    EXPECT_EQ(run.status, check.status);
    if (!c.report.empty()) {
      // What follows ":0: " is the bare message, with its newline. For link it gives "Error: File
      // already opened in another unit" and the line end, so the run's line must stop there as
      // well.
      const std::string message =
          "Error: " + std::string(c.report.substr(c.report.find(":0: ") + 4));
      EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
    }
  }
}

TEST(check, station_list_problems_end_the_list_there) {
  const struct {
    std::string_view name;
    std::string_view list;
    std::string_view report;
    // Compared as the beginning of the line, up to the number of lines, so the columns after it
    // play no part. It also holds the singular "1 station".
    std::string_view total;  ///< the counts table's last line
  } cases[] = {
      {"missing", "",
       "zad2vorne: ZAD_Stations_v1.txt:0: File 'ZAD_Stations_v1.txt' does not exist\n",
       "   total  0 stations      0"},
      {"bad count", "three\nheader\n",
       "zad2vorne: ZAD_Stations_v1.txt:1: Bad integer for item 1 in list input: three\n",
       "   total  0 stations      0"},
      {"no header line", "1\n", "zad2vorne: ZAD_Stations_v1.txt:1: End of file: end of file\n",
       "   total  0 stations      0"},
      {"too few records", "3\nheader\nS1 a.txt 1 2 D 0\n",
       "zad2vorne: ZAD_Stations_v1.txt:3: End of file: end of file\n",
       "   total  1 station      1"},
      {"count too large for a column", "268435456\nheader\n",
       "zad2vorne: ZAD_Stations_v1.txt:0: Attempt to allocate negative amount of memory. "
       "Possible integer overflow\n",
       "   total  0 stations      0"},
      {"no stations", "0\nheader\n", "", "   total  0 stations      0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scoped_temp_dir dir;
    // An empty list means that the file is not written, which is the case of a missing station
    // list, not of an empty one.
    if (!c.list.empty()) write_file("ZAD_Stations_v1.txt", c.list);
    // One case needs this file: the list that announces 3 records and has 1. Its station is still
    // checked, and the total shows 1 station and 1 line.
    write_file("a.txt", "header\n1/15/2010 13 1.25 6.0 270 8.5 0.42\n");
    const auto outcome = convert_here({"--check"});
    EXPECT_EQ(outcome.status, c.report.empty() ? 0 : 2);
    EXPECT_EQ(outcome.err, c.report);
    // The counts table's last line, before the empty line that ends it.
    const std::size_t last = outcome.out.rfind('\n', outcome.out.find("\n\n") - 1);
    ASSERT_NE(last, std::string::npos) << outcome.out;
    EXPECT_EQ(outcome.out.substr(last + 1, c.total.size()), c.total);
    EXPECT_FALSE(file_exists("hs_ZAD_v1.VORNE"));
  }
}

/// A fault planted in a copy of the bundled network.
struct plant {
  // Shown in the trace, and also used to choose: on systems without symbolic links, the plants
  // with "link" in their name are skipped. A new plant that makes a symbolic link must have the
  // word in its name.
  std::string_view name;
  // Spelled as the messages spell it, so "./tp_ZAD_v1.VORNE" and not the bare name when the
  // station list has the path.
  std::string_view file;        ///< the file that the first problem is in
  // Called twice, in two separate copies of the network, so it uses relative paths and must do the
  // same both times.
  std::function<void()> apply;  ///< plants the fault in the current directory
};

/// The first line a check must show for the plain run's report `err` about `file`: the run's
/// message, and the line and text of its context line (line 0 and no text without one).
std::string first_problem_of_run(const std::string& err, std::string_view file) {
  // A run spreads over several lines what a check says in one. From "Error: MESSAGE" and
  // "zad2vorne: FILE:LINE: TEXT" this makes "zad2vorne: FILE:LINE: MESSAGE: TEXT". The
  // expectations on the way fail the calling test when the run names another file than `file`.
  std::string message;
  std::string context;
  std::size_t start = 0;
  for (std::size_t end; (end = err.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = err.substr(start, end - start);
    // The first error line is kept, as it is the one that stopped the run.
    if (line.starts_with("Error: ") && message.empty()) message = line.substr(7);
    if (line.starts_with("zad2vorne: ")) context = line;
    // A location line names the file of the statement's channel when it is open.
    const std::size_t named = line.find("file = '");
    // An empty name means that the channel was not open yet, as when the open itself failed; there
    // is nothing to compare then.
    if (line.starts_with("At line ") && named != std::string::npos &&
        line.substr(named) != "file = '')") {
      EXPECT_EQ(line.substr(named), "file = '" + std::string(file) + "')");
    }
  }
  EXPECT_FALSE(message.empty()) << err;
  const std::string head = "zad2vorne: " + std::string(file) + ":";
  if (context.empty()) return head + "0: " + message;
  EXPECT_TRUE(context.starts_with(head)) << context;
  // The search starts behind the file name, so it finds the colon after the line number whatever
  // the name contains. The message goes in at that point, and the rest, starting with its own ":
  // ", follows.
  const std::size_t number_end = context.find(": ", head.size());
  return context.substr(0, number_end) + ": " + message + context.substr(number_end);
}

TEST(check, first_problem_is_the_one_a_run_stops_at) {
  namespace fs = std::filesystem;
  const std::string_view list = "ZAD_Stations_v1.txt";
  const plant plants[] = {
      {"bad date field", "csi06.txt",
       [] { replace_in("csi06.txt", "1/14/2010 5 ", "1/14/20x0 5 "); }},
      {"bad value in a file named with blanks", "csi 09 waves.txt",
       [] {
         // A direction is read as an integer, so the point in 23.7 is enough to make the value
         // unreadable.
         replace_in("csi 09 waves.txt", "1/14/2010 3 1.12 5.6 237", "1/14/2010 3 1.12 5.6 23.7");
       }},
      {"four values", "42040.txt",
       [] { replace_in("42040.txt", "1/14/2010 3 0.98 5.1 215 6.9", "1/14/2010 3 0.98 5.1 215"); }},
      {"bad last line after CR LF lines", "gi01.txt",
       [] { replace_in("gi01.txt", "1/15/2010 23 ", "1/15/2010 23 x"); }},
      {"missing data file", "42040.txt", [] { fs::remove("42040.txt"); }},
      {"data file that is a directory", "gi01.txt",
       [] {
         fs::remove("gi01.txt");
         fs::create_directory("gi01.txt");
       }},
      {"empty data file", "gi01.txt", [] { write_file("gi01.txt", ""); }},
      {"data file of a first line without its end", "gi01.txt",
       [] { write_file("gi01.txt", "date hour hs tm dir tp watlev"); }},
      {"data file named like a series file", "tp_ZAD_v1.VORNE",
       [] { replace_in("ZAD_Stations_v1.txt", "42040.txt", "tp_ZAD_v1.VORNE"); }},
      {"data file named like an earlier series file", "./tp_ZAD_v1.VORNE",
       [] {
         // The earlier file makes this a different case from the one before it: the name now leads
         // to an existing file, by another spelling than the series file's.
         write_file("tp_ZAD_v1.VORNE", "earlier run\r\n");
         replace_in("ZAD_Stations_v1.txt", "42040.txt", "'./tp_ZAD_v1.VORNE'");
       }},
      {"bad station-list value", list,
       [] { replace_in("ZAD_Stations_v1.txt", "-89.9560", "-89.9S60"); }},
      {"bad station count", list,
       [] { replace_in("ZAD_Stations_v1.txt", "4\nstnid", "four\nstnid"); }},
      {"station list with too few records", list,
       [] { replace_in("ZAD_Stations_v1.txt", "4\nstnid", "5\nstnid"); }},
      {"station count too large for a column", list,
       [] { replace_in("ZAD_Stations_v1.txt", "4\nstnid", "300000000\nstnid"); }},
      {"missing station list", list, [] { fs::remove("ZAD_Stations_v1.txt"); }},
      {"directory named like a series file", "dir_ZAD_v1.VORNE",
       [] { fs::create_directory("dir_ZAD_v1.VORNE"); }},
      {"series file in a symbolic link loop", "tp_ZAD_v1.VORNE",
       [] { fs::create_symlink("tp_ZAD_v1.VORNE", "tp_ZAD_v1.VORNE"); }},
      // Symbolic links, followed as the run's opens follow them, through the series files it
      // has created by then.
      {"data file that is a link to a series file", "link",
       [] {
         fs::create_symlink("hs_ZAD_v1.VORNE", "link");
         replace_in("ZAD_Stations_v1.txt", "42040.txt", "link");
       }},
      {"data file that is a link to a link to a series file", "link2",
       [] {
         fs::create_directory("sub");
         // The target of a link is resolved from the link's own directory, so "../" leads from sub
         // back to the series file of the network. The second link adds one more step to follow.
         fs::create_symlink("../tp_ZAD_v1.VORNE", "sub/link1");
         fs::create_symlink("sub/link1", "link2");
         replace_in("ZAD_Stations_v1.txt", "42040.txt", "link2");
       }},
      {"series file that is a dangling link to a data file's name", "new.txt",
       [] {
         // The series files are opened before the data files. Opening tm_ZAD_v1.VORNE creates
         // new.txt through the link, and the third station then names a file that is already open.
         // A check has to find this out without creating new.txt.
         fs::create_symlink("new.txt", "tm_ZAD_v1.VORNE");
         replace_in("ZAD_Stations_v1.txt", "42040.txt", "new.txt");
       }},
      {"series file that is a link into a missing directory", "watlev_ZAD_v1.VORNE",
       [] { fs::create_symlink("nowhere/w.VORNE", "watlev_ZAD_v1.VORNE"); }},
      {"two series files that are dangling links to one name", "dir_ZAD_v1.VORNE",
       [] {
         // Neither target exists, so the two links can be matched only by the name they lead to,
         // and "./one.txt" is the same name in another spelling. The channel of hs comes first and
         // succeeds; that of dir is the one that fails.
         fs::create_symlink("one.txt", "hs_ZAD_v1.VORNE");
         fs::create_symlink("./one.txt", "dir_ZAD_v1.VORNE");
       }},
      {"two series files that are links to one file", "tp_ZAD_v1.VORNE",
       [] {
         // Here the common target exists already. Since dir comes before tp, the problem belongs
         // to tp.
         write_file("one.txt", "earlier\r\n");
         fs::create_symlink("one.txt", "dir_ZAD_v1.VORNE");
         fs::create_symlink("one.txt", "tp_ZAD_v1.VORNE");
       }},
      {"data file under a series file the run creates", "hs_ZAD_v1.VORNE/x.txt",
       [] { replace_in("ZAD_Stations_v1.txt", "42040.txt", "'hs_ZAD_v1.VORNE/x.txt'"); }},
      // Of two faults, the one the run meets first.
      {"missing third data file and a bad fourth", "42040.txt",
       [] {
         // The stations are read in the order of the list, with 42040.txt third and gi01.txt
         // fourth, so the missing file hides the bad date from the run.
         fs::remove("42040.txt");
         replace_in("gi01.txt", "1/14/2010 2 ", "1/14/2010 x ");
       }},
      {"station list before a data file", list,
       [] {
         // The whole list is read before the first data file, so the record that is missing at its
         // end comes before the bad date in csi06.txt.
         replace_in("ZAD_Stations_v1.txt", "4\nstnid", "5\nstnid");
         replace_in("csi06.txt", "1/14/2010 5 ", "1/14/20x0 5 ");
       }},
      {"series file before a data file", "watlev_ZAD_v1.VORNE",
       [] {
         // The last of the series files and the first of the data files: even so, the series file
         // is the one the run stops at.
         fs::create_directory("watlev_ZAD_v1.VORNE");
         fs::remove("csi06.txt");
       }},
  };
  for (const plant& p : plants) {
    SCOPED_TRACE(p.name);
    // The plants with symbolic links, where a test cannot make them (Windows).
    if (!testing_support::symbolic_links && p.name.find("link") != std::string_view::npos) continue;
    scoped_temp_dir dir;
    // Two copies, because the run leaves series files behind. A check in the same directory would
    // meet links that no longer dangle and files that were not there when the run started.
    copy_examples("run");
    copy_examples("check");
    in_directory("run", [&] {
      p.apply();
      return 0;
    });
    in_directory("check", [&] {
      p.apply();
      return 0;
    });
    const run_outcome run = in_directory("run", [] { return convert_here(); });
    const run_outcome check = in_directory("check", [] { return convert_here({"--check"}); });
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(check.status, 2);
    // A run stops at its first problem, and a check goes on to report the others, so just the
    // first line of the check can be compared.
    EXPECT_EQ(check.err.substr(0, check.err.find('\n')), first_problem_of_run(run.err, p.file))
        << "run:\n"
        << run.err << "check:\n"
        << check.err;
  }
}

/// `text` with the man page's escapes of '-' and '\'' undone.
std::string unescape_man(std::string text) {
  // After each replacement the search starts again from the front. It ends because neither "-" nor
  // "'" contains one of the escapes. Every "\-" turns into "-", so "\-\-check" becomes "--check".
  for (const auto& [from, to] :
       {std::pair<std::string_view, std::string_view>{"\\-", "-"}, {"\\(aq", "'"}}) {
    for (std::size_t at; (at = text.find(from)) != std::string::npos;) {
      text.replace(at, from.size(), to);
    }
  }
  return text;
}

TEST(check, the_documented_example_is_what_a_check_prints) {
  scoped_temp_dir dir;
  copy_examples(".");
  // 225.0 is no integer, which gives a problem in a data line. With the warning and the removed
  // file below, the example shows one of each kind of message.
  replace_in("csi06.txt", "1/14/2010 9 1.22 5.6 225 ", "1/14/2010 9 1.22 5.6 225.0 ");
  replace_in("csi 09 waves.txt", "1/14/2010 3 1.12 5.6 237 7.3 ", "1/14/2010 3 1.12 5.6 237 0.0 ");
  std::filesystem::remove("42040.txt");
  const auto outcome = convert_here({"--check"});
  EXPECT_EQ(outcome.status, 2);
  // On a terminal the problems come first: the table is written once all is read.
  const std::string shown = outcome.err + outcome.out;
  // Both documents must show the same output. The command is matched up to its newline, so an
  // example with further options behind `--check` is not taken for this one. The output ends at
  // the closing fence in the README and at the next command in the man page.
  const struct {
    std::filesystem::path file;
    std::string_view from;
    std::string_view to;
  } documents[] = {
      {examples.parent_path() / "README.md", "$ zad2vorne --check\n", "```"},
      {examples.parent_path() / "man" / "zad2vorne.1", "$ zad2vorne \\-\\-check\n", "$ echo $?"},
  };
  for (const auto& d : documents) {
    SCOPED_TRACE(d.file.string());
    const std::string text = read_file(d.file);
    const std::size_t from = text.find(d.from);
    ASSERT_NE(from, std::string::npos);
    const std::size_t start = from + d.from.size();
    const std::size_t to = text.find(d.to, start);
    ASSERT_NE(to, std::string::npos);
    // The comparison is exact, with spacing and order, so a change to a message or a table has to
    // be made in both documents too.
    EXPECT_EQ(unescape_man(text.substr(start, to - start)), shown);
  }
}

TEST(check, memory_that_runs_out_stops_the_check_with_status_1) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers reserve more address space than the limit";
#endif
  if (!testing_support::process_limits) GTEST_SKIP() << "limits its address space (setrlimit)";
  scoped_temp_dir dir;
  // The count alone asks for the memory, as the list holds no records. It is below the 268435456
  // that is refused as too large in the test of station lists, so the check goes on to allocate.
  write_file("ZAD_Stations_v1.txt", "17000000\nheader\n");
  run_setup setup;
  // 1 GiB, which is about 63 bytes for each of the 17000000 stations. The limit is set for the
  // executable that `run_binary` starts, not for the tests themselves.
  setup.memory_limit = std::size_t{1} << 30;
  const run_outcome outcome = run_binary(setup, {"--check"});
  // Running out of memory has a status of its own: 2 would mean a problem in the input. No table
  // is printed, as the check ends before it has anything to sum up.
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "Operating system error: Cannot allocate memory\nOut of memory\n");
}

}  // namespace
