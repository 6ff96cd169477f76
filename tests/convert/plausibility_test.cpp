// SPDX-License-Identifier: Apache-2.0
// The plausibility tests of a check: each test's warnings at and beside its limits, and the
// summary of what they found.

#include "convert/plausibility.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "testing/expected_output.h"
#include "testing/run_capture.h"
#include "testing/temp_dir.h"

namespace {

using testing_support::convert_here;
using testing_support::scoped_temp_dir;
using testing_support::write_file;

/// A data line `hour` hours after 2010-01-15 00 with `values` (hs tm dir tp [watlev]).
std::string at(int hour, std::string_view values) {
  return "1/" + std::to_string(15 + hour / 24) + "/2010 " + std::to_string(hour % 24) + " " +
         std::string(values) + "\n";
}

/// Lines at hours 0, 1, ... with the water levels `levels` and fixed waves.
std::string hourly_levels(const std::vector<std::string_view>& levels) {
  std::string lines;
  for (std::size_t i = 0; i < levels.size(); ++i) {
    lines += at(static_cast<int>(i), "1.0 5.0 180 8.0 " + std::string(levels[i]));
  }
  return lines;
}

struct warning_case {
  std::string_view name;
  std::string lines;          ///< the data lines of s.txt, after its header
  std::string_view limits;    ///< a limits file's text, when not empty
  std::string expected;       ///< the warning lines
};

TEST(plausibility, each_test_warns_beyond_its_limit_and_not_at_it) {
  const std::string w = "zad2vorne: s.txt:";
  const warning_case cases[] = {
      {"range: values at the limits pass", at(0, "20 0.0001 360 30 -0.9999") + at(1, "0 30 0 0.0001 20"),
       "hs rate off\ntm rate off\ntp rate off\nwatlev rate off\n", ""},
      // A water level of -20.0001 is cleaned away: at or below -1, it is missing.
      {"range: beyond the limits, NaN and an infinity",
       at(0, "20.0001 0 361 inf -20.0001") + at(1, "1 5 180 nan 0"), "",
       w + "2: warning: range hs 20.0001 outside 0.0000 to 20.0000: 1/15/2010 0 20.0001 0 361 inf "
           "-20.0001\n" +
           w + "2: warning: range tm 0.0000 outside 0.0001 to 30.0000: 1/15/2010 0 20.0001 0 361 "
               "inf -20.0001\n" +
           w + "2: warning: range dir 361 outside 0 to 360: 1/15/2010 0 20.0001 0 361 inf "
               "-20.0001\n" +
           w + "2: warning: range tp +Infinity outside 0.0001 to 30.0000: 1/15/2010 0 20.0001 0 "
               "361 inf -20.0001\n" +
           w + "3: warning: range tp NaN outside 0.0001 to 30.0000: 1/15/2010 1 1 5 180 nan 0\n"},
      {"range: the datum offset and the cleaning come first (station conv 0.5)",
       at(0, "-0.5 5 180 8 19.6"), "",
       w + "2: warning: range hs -0.5000 outside 0.0000 to 20.0000: 1/15/2010 0 -0.5 5 180 8 "
           "19.6\n" +
           w + "2: warning: range watlev 20.1000 outside -20.0000 to 20.0000: 1/15/2010 0 -0.5 5 "
               "180 8 19.6\n"},
      // Line 6 is 0.5 from the mean: at the limit.
      {"spike: farther than 0.5 from the neighbours' mean",
       hourly_levels({"0.1", "0.7", "0.1", "0.1", "0.6", "0.1"}), "",
       w + "3: warning: spike watlev 0.7000 between 0.1000 and 0.1000, more than 0.5000 from their "
           "mean: 1/15/2010 1 1.0 5.0 180 8.0 0.7\n"},
      {"spike: beside a missing value, a gap, a value out of range, a refused line",
       at(0, "1 5 180 8 0.1") + at(1, "1 5 180 8 0.9") + at(2, "1 5 180 8 -999") +
           at(3, "1 5 180 8 0.9") + at(4, "1 5 180 8 0.1") + at(6, "1 5 180 8 0.1") +
           at(7, "1 5 180 8 0.9") + at(8, "1 5 180 8 25") + at(9, "1 5 180 8 0.9") +
           "x\n" + at(10, "1 5 180 8 0.1"),
       "",
       w + "7: warning: gap time 2010-01-15 06 after 2 h, usual step 1 h: 1/15/2010 6 1 5 180 8 "
           "0.1\n" +
           w + "9: warning: range watlev 25.0000 outside -20.0000 to 20.0000: 1/15/2010 8 1 5 180 "
               "8 25\n"},
      {"spike: only at the usual step (3 h here)",
       at(0, "1 5 180 8 0.1") + at(3, "1 5 180 8 0.1") + at(6, "1 5 180 8 0.9") +
           at(9, "1 5 180 8 0.1") + at(10, "1 5 180 8 0.9") + at(11, "1 5 180 8 0.1"),
       "",
       w + "4: warning: spike watlev 0.9000 between 0.1000 and 0.1000, more than 0.5000 from their "
           "mean: 1/15/2010 6 1 5 180 8 0.9\n"},
      {"rate: more than 2 an hour, over the hours between",
       hourly_levels({"0", "2", "-0.0001"}) + at(4, "1.0 5.0 180 8.0 3.9999"), "watlev spike off\n",
       w + "4: warning: rate watlev -0.0001 from 2.0000 in 1 h, more than 2.0000 an hour: "
           "1/15/2010 2 1.0 5.0 180 8.0 -0.0001\n" +
           w + "5: warning: gap time 2010-01-15 04 after 2 h, usual step 1 h: 1/15/2010 4 1.0 5.0 "
               "180 8.0 3.9999\n"},
      {"flat: 11 lines pass, 12 are reported once at the first",
       hourly_levels({"0.2", "0.3", "0.3", "0.3", "0.3", "0.3", "0.3", "0.3", "0.3", "0.3", "0.3",
                      "0.3", "0.2", "0.4", "0.4", "0.4", "0.4", "0.4", "0.4", "0.4", "0.4", "0.4",
                      "0.4", "0.4", "0.4"}),
       "hs flat off\ntm flat off\ndir flat off\ntp flat off # the others stay\n",
       w + "15: warning: flat watlev 0.4000 on 12 lines, 12 or more: 1/15/2010 13 1.0 5.0 180 8.0 "
           "0.4\n"},
      {"flat: a missing value ends a run, which does not go on after it",
       hourly_levels({"0.3", "0.3", "0.3", "0.3", "0.3", "0.3", "0.3", "0.3", "0.3", "0.3", "0.3",
                      "-999", "0.3", "0.3", "0.3", "0.3", "0.3", "0.3", "0.3", "0.3", "0.3", "0.3",
                      "0.3"}),
       "hs flat off\ntm flat off\ndir flat off\ntp flat off\n", ""},
      {"flat: runs before two missing values and up to the end",
       hourly_levels({"0.3", "0.3", "0.3", "0.3", "0.3", "0.3", "0.3", "0.3", "0.3", "0.3", "0.3",
                      "0.3", "-999", "-999", "0.5", "0.5", "0.5", "0.5", "0.5", "0.5", "0.5", "0.5",
                      "0.5", "0.5", "0.5", "0.5"}),
       "hs flat off\ntm flat off\ndir flat off\ntp flat off\n",
       w + "2: warning: flat watlev 0.3000 on 12 lines, 12 or more: 1/15/2010 0 1.0 5.0 180 8.0 "
           "0.3\n" +
           w + "16: warning: flat watlev 0.5000 on 12 lines, 12 or more: 1/15/2010 14 1.0 5.0 180 "
               "8.0 0.5\n"},
      {"order: a repeated hour and one that goes back",
       at(5, "1 5 180 8 0") + at(5, "1 5 180 8 0") + at(4, "1 5 180 8 0"), "",
       w + "3: warning: order time 2010-01-15 05 not later than 2010-01-15 05: 1/15/2010 5 1 5 180 "
           "8 0\n" +
           w + "4: warning: order time 2010-01-15 04 not later than 2010-01-15 05: 1/15/2010 4 1 5 "
               "180 8 0\n"},
      {"a station of one line", at(0, "1 5 180 8 0"), "", ""},
      {"tests switched off", at(0, "25 5 180 8 0") + at(0, "1 5 180 8 0"),
       "hs range off\ntime order off\n", ""},
      {"at most 20 warnings a file",
       [] {
         std::string lines;
         for (int h = 0; h < 25; ++h) lines += at(h, "21 5 180 8." + std::to_string(h) + " 0");
         return lines;
       }(),
       "tm flat off\ndir flat off\nwatlev flat off\n",
       [&w] {
         std::string text;
         for (int h = 0; h < 20; ++h) {
           text += w + std::to_string(h + 2) +
                   ": warning: range hs 21.0000 outside 0.0000 to 20.0000: " +
                   at(h, "21 5 180 8." + std::to_string(h) + " 0");
         }
         return text + "zad2vorne: s.txt: 5 more warnings\n";
       }()},
  };
  for (const warning_case& c : cases) {
    SCOPED_TRACE(c.name);
    scoped_temp_dir dir;
    const bool offset = c.name.find("conv 0.5") != std::string_view::npos;
    write_file("ZAD_Stations_v1.txt", std::string("1\nheader\nS s.txt 1 2 D ") +
                                          (offset ? "0.5" : "-9999") + "\n");
    write_file("s.txt", "date hour hs tm dir tp watlev\n" + c.lines);
    std::vector<const char*> args = {"--check"};
    if (!c.limits.empty()) {
      write_file("limits.txt", c.limits);
      args = {"--check", "--limits", "limits.txt"};
    }
    const auto outcome = convert_here(args);
    const bool refused = c.lines.find("x\n") != std::string::npos;
    std::string expected = c.expected;
    if (refused) {
      expected = "zad2vorne: s.txt:11: Bad value during integer read: x\n" + expected;
    }
    EXPECT_EQ(outcome.err, expected);
    EXPECT_EQ(outcome.status, refused ? 2 : 0);
  }
}

TEST(plausibility, summary_gives_the_usual_step_the_largest_gap_and_the_warnings) {
  scoped_temp_dir dir;
  write_file("ZAD_Stations_v1.txt", "2\nheader\nA a.txt 1 2 D -9999\nB b.txt 1 2 D -9999\n");
  write_file("a.txt", "h\n" + at(0, "1 5 180 8 0") + at(1, "1 5 180 0 0") + at(2, "1 5 180 8 0") +
                          at(9, "1 5 180 8 0") + at(9, "1 5 180 8 0"));
  write_file("b.txt", "h\n" + at(0, "1 5 180 8 0.1") + at(2, "1 5 180 8 0.9") +
                          at(4, "1 5 180 8 0.1"));
  const auto outcome = convert_here({"--check"});
  EXPECT_EQ(outcome.status, 0);
  const std::string out = outcome.out;
  EXPECT_EQ(out.substr(out.find("\n\n") + 2),
            "#  stnid  step  largest gap  hs  tm  dir  tp  watlev  time\n"
            "1  A       1 h          7 h   0   0    0   1       0     2\n"
            "2  B       2 h            -   0   0    0   0       1     0\n"
            "   total     -            -   0   0    0   1       1     2\n");
}

}  // namespace
