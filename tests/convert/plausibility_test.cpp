// SPDX-License-Identifier: Apache-2.0
// The plausibility tests of a check: each test's warnings at and beside its limits, and the
// summary of what they found.

#include "convert/plausibility.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "convert/record_time.h"
#include "testing/expected_output.h"
#include "testing/run_capture.h"
#include "testing/temp_dir.h"

namespace {

using testing_support::convert_here;
using testing_support::scoped_temp_dir;
using testing_support::write_file;

/// A data line `hour` hours after 2010-01-15 00 with `values` (hs tm dir tp [watlev]).
std::string at(int hour, std::string_view values) {
  // Hours past 23 move on to the next days: 28 gives "1/16/2010 4". The month stays January, so
  // `hour` must lie between 0 and 407, the last hour of 1/31.
  return "1/" + std::to_string(15 + hour / 24) + "/2010 " + std::to_string(hour % 24) + " " +
         std::string(values) + "\n";
}

/// Lines at hours 0, 1, ... with the water levels `levels` and fixed waves.
std::string hourly_levels(const std::vector<std::string_view>& levels) {
  // The waves are the same on each line, so a list of 12 levels or more also sets off the flat
  // tests of hs, tm, dir and tp. Cases with such lists switch those four off to see the water
  // level alone.
  std::string lines;
  for (std::size_t i = 0; i < levels.size(); ++i) {
    lines += at(static_cast<int>(i), "1.0 5.0 180 8.0 " + std::string(levels[i]));
  }
  return lines;
}

// `name` is more than a label: a name containing "conv 0.5" gives the station that datum offset.
// `expected` leaves out the report of a refused line, which the loop puts in front.
struct warning_case {
  std::string_view name;
  std::string lines;        ///< the data lines of s.txt, after its header
  std::string_view limits;  ///< a limits file's text, when not empty
  std::string expected;     ///< the warning lines
};

// Each case is a station of one file, checked by a whole run, with its warnings compared as text.
// Values at a limit must pass: in the rate case the level goes from -0.0001 to 3.9999 over 2
// hours, which is exactly 2 an hour, so that line gets a gap warning and no rate warning. The drop
// from 2 to -0.0001 in one hour is 2.0001 and is reported.
TEST(plausibility, each_test_warns_beyond_its_limit_and_not_at_it) {
  const std::string w = "zad2vorne: s.txt:";
  const warning_case cases[] = {
      {"range: values at the limits pass",
       at(0, "20 0.0001 360 30 -0.9999") + at(1, "0 30 0 0.0001 20"),
       "hs rate off\ntm rate off\ntp rate off\nwatlev rate off\n", ""},
      // A water level of -20.0001 is cleaned away: at or below -1, it is missing.
      {"range: beyond the limits, NaN and an infinity",
       at(0, "20.0001 0 361 inf -20.0001") + at(1, "1 5 180 nan 0"), "",
       w +
           "2: warning: range hs 20.0001 outside 0.0000 to 20.0000: 1/15/2010 0 20.0001 0 361 inf "
           "-20.0001\n" +
           w +
           "2: warning: range tm 0.0000 outside 0.0001 to 30.0000: 1/15/2010 0 20.0001 0 361 "
           "inf -20.0001\n" +
           w +
           "2: warning: range dir 361 outside 0 to 360: 1/15/2010 0 20.0001 0 361 inf "
           "-20.0001\n" +
           w +
           "2: warning: range tp +Infinity outside 0.0001 to 30.0000: 1/15/2010 0 20.0001 0 "
           "361 inf -20.0001\n" +
           w + "3: warning: range tp NaN outside 0.0001 to 30.0000: 1/15/2010 1 1 5 180 nan 0\n"},
      {"range: the datum offset and the cleaning come first (station conv 0.5)",
       at(0, "-0.5 5 180 8 19.6"), "",
       w +
           "2: warning: range hs -0.5000 outside 0.0000 to 20.0000: 1/15/2010 0 -0.5 5 180 8 "
           "19.6\n" +
           w +
           "2: warning: range watlev 20.1000 outside -20.0000 to 20.0000: 1/15/2010 0 -0.5 5 "
           "180 8 19.6\n"},
      // Line 6 is 0.5 from the mean: at the limit.
      {"spike: farther than 0.5 from the neighbours' mean",
       hourly_levels({"0.1", "0.7", "0.1", "0.1", "0.6", "0.1"}), "",
       w + "3: warning: spike watlev 0.7000 between 0.1000 and 0.1000, more than 0.5000 from their "
           "mean: 1/15/2010 1 1.0 5.0 180 8.0 0.7\n"},
      {"spike: beside a missing value, a gap, a value out of range, a refused line",
       at(0, "1 5 180 8 0.1") + at(1, "1 5 180 8 0.9") + at(2, "1 5 180 8 -999") +
           at(3, "1 5 180 8 0.9") + at(4, "1 5 180 8 0.1") + at(6, "1 5 180 8 0.1") +
           at(7, "1 5 180 8 0.9") + at(8, "1 5 180 8 25") + at(9, "1 5 180 8 0.9") + "x\n" +
           at(10, "1 5 180 8 0.1"),
       "",
       w +
           "7: warning: gap time 2010-01-15 06 after 2 h, usual step 1 h: 1/15/2010 6 1 5 180 8 "
           "0.1\n" +
           w +
           "9: warning: range watlev 25.0000 outside -20.0000 to 20.0000: 1/15/2010 8 1 5 180 "
           "8 25\n"},
      {"spike: only at the usual step (3 h here)",
       at(0, "1 5 180 8 0.1") + at(3, "1 5 180 8 0.1") + at(6, "1 5 180 8 0.9") +
           at(9, "1 5 180 8 0.1") + at(10, "1 5 180 8 0.9") + at(11, "1 5 180 8 0.1"),
       "",
       w + "4: warning: spike watlev 0.9000 between 0.1000 and 0.1000, more than 0.5000 from their "
           "mean: 1/15/2010 6 1 5 180 8 0.9\n"},
      {"rate: more than 2 an hour, over the hours between",
       hourly_levels({"0", "2", "-0.0001"}) + at(4, "1.0 5.0 180 8.0 3.9999"), "watlev spike off\n",
       w +
           "4: warning: rate watlev -0.0001 from 2.0000 in 1 h, more than 2.0000 an hour: "
           "1/15/2010 2 1.0 5.0 180 8.0 -0.0001\n" +
           w +
           "5: warning: gap time 2010-01-15 04 after 2 h, usual step 1 h: 1/15/2010 4 1.0 5.0 "
           "180 8.0 3.9999\n"},
      {"flat: 11 lines pass, 12 are reported once at the first",
       hourly_levels({"0.2", "0.3", "0.3", "0.3", "0.3", "0.3", "0.3", "0.3", "0.3",
                      "0.3", "0.3", "0.3", "0.2", "0.4", "0.4", "0.4", "0.4", "0.4",
                      "0.4", "0.4", "0.4", "0.4", "0.4", "0.4", "0.4"}),
       "hs flat off\ntm flat off\ndir flat off\ntp flat off # the others stay\n",
       w + "15: warning: flat watlev 0.4000 on 12 lines, 12 or more: 1/15/2010 13 1.0 5.0 180 8.0 "
           "0.4\n"},
      {"flat: a missing value ends a run, which does not go on after it",
       hourly_levels({"0.3", "0.3", "0.3", "0.3",  "0.3", "0.3", "0.3", "0.3",
                      "0.3", "0.3", "0.3", "-999", "0.3", "0.3", "0.3", "0.3",
                      "0.3", "0.3", "0.3", "0.3",  "0.3", "0.3", "0.3"}),
       "hs flat off\ntm flat off\ndir flat off\ntp flat off\n", ""},
      {"flat: runs before two missing values and up to the end",
       hourly_levels({"0.3", "0.3", "0.3", "0.3",  "0.3",  "0.3", "0.3", "0.3", "0.3",
                      "0.3", "0.3", "0.3", "-999", "-999", "0.5", "0.5", "0.5", "0.5",
                      "0.5", "0.5", "0.5", "0.5",  "0.5",  "0.5", "0.5", "0.5"}),
       "hs flat off\ntm flat off\ndir flat off\ntp flat off\n",
       w +
           "2: warning: flat watlev 0.3000 on 12 lines, 12 or more: 1/15/2010 0 1.0 5.0 180 8.0 "
           "0.3\n" +
           w +
           "16: warning: flat watlev 0.5000 on 12 lines, 12 or more: 1/15/2010 14 1.0 5.0 180 "
           "8.0 0.5\n"},
      {"order: a repeated hour and one that goes back",
       at(5, "1 5 180 8 0") + at(5, "1 5 180 8 0") + at(4, "1 5 180 8 0"), "",
       w +
           "3: warning: order time 2010-01-15 05 not later than 2010-01-15 05: 1/15/2010 5 1 5 180 "
           "8 0\n" +
           w +
           "4: warning: order time 2010-01-15 04 not later than 2010-01-15 05: 1/15/2010 4 1 5 "
           "180 8 0\n"},
      {"a station of one line", at(0, "1 5 180 8 0"), "", ""},
      {"tests switched off", at(0, "25 5 180 8 0") + at(0, "1 5 180 8 0"),
       "hs range off\ntime order off\n", ""},
      {"at most 20 warnings a file",
       [] {
         std::string lines;
         // The peak period differs from each line to the next, so its flat test, left on here,
         // finds no run. The wave height of 21 is out of range on all 25 lines, which gives 20
         // warnings shown and 5 counted.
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
    // The case that needs a datum offset is picked by its name. The others write -9999, with which
    // the levels are tested as they stand in the file.
    const bool offset = c.name.find("conv 0.5") != std::string_view::npos;
    write_file("ZAD_Stations_v1.txt",
               std::string("1\nheader\nS s.txt 1 2 D ") + (offset ? "0.5" : "-9999") + "\n");
    write_file("s.txt", "date hour hs tm dir tp watlev\n" + c.lines);
    std::vector<const char*> args = {"--check"};
    // Without a limits file the run uses its default limits, which is what the cases with an empty
    // `limits` test.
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

// Station A has lines at hours 0, 1, 2, 9 and 9, so steps of 1, 1, 7 and 0: the usual step is 1 h,
// the largest gap 7 h, and the gap and the repeated hour are its two time warnings. Its tp of 0
// counts as out of range and not as a spike too. Station B has steps of 2 h throughout, hence no
// gap, and one spike of 0.8.
TEST(plausibility, summary_gives_the_usual_step_the_largest_gap_and_the_warnings) {
  scoped_temp_dir dir;
  write_file("ZAD_Stations_v1.txt", "2\nheader\nA a.txt 1 2 D -9999\nB b.txt 1 2 D -9999\n");
  write_file("a.txt", "h\n" + at(0, "1 5 180 8 0") + at(1, "1 5 180 0 0") + at(2, "1 5 180 8 0") +
                          at(9, "1 5 180 8 0") + at(9, "1 5 180 8 0"));
  write_file("b.txt",
             "h\n" + at(0, "1 5 180 8 0.1") + at(2, "1 5 180 8 0.9") + at(4, "1 5 180 8 0.1"));
  const auto outcome = convert_here({"--check"});
  EXPECT_EQ(outcome.status, 0);
  const std::string out = outcome.out;
  // Only the table after the first blank line is compared; what the check prints before it is not
  // tested here.
  EXPECT_EQ(out.substr(out.find("\n\n") + 2),
            "#  stnid  step  largest gap  hs  tm  dir  tp  watlev  time\n"
            "1  A       1 h          7 h   0   0    0   1       0     2\n"
            "2  B       2 h            -   0   0    0   0       1     0\n"
            "   total     -            -   0   0    0   1       1     2\n");
}

// A plain reference of the tests, written as the README says them and nothing more: it keeps
// every line and looks at its neighbours directly. The branch-free code must find the same
// warnings, uncapped, and the same summary on random series.

/// A line of a random series: one that cannot be read, or its time (no_time for none) and the
/// values as the series files have them (ten-thousandths; no_value for a missing one).
struct series_line {
  bool unreadable = false;
  std::int64_t time = convert::no_time;
  // In the order hs, tm, dir, tp, watlev, directions in ten-thousandths too: 10000 is 1.0 and
  // 3600000 is 360 degrees.
  std::array<std::int64_t, 5> values{};
  convert::data_record record;  ///< the date and hour that give `time`
};

// The smallest integer lies below any lower limit, so code that compares a value with its range
// must rule this one out first, or a missing value would count as out of range.
constexpr std::int64_t no_value = INT64_MIN;

/// A finding as one compact string, the same for both: line, quantity, test and figures.
std::string render(const convert::plausibility_warning& w) {
  // Only the figures that have a meaning for the test are written, so that the two sides may
  // differ in fields a test does not use. Quantity 0 is the time; the others are the index in
  // `values` plus 1.
  std::string text = std::to_string(w.at.number) + " q" + std::to_string(w.quantity) + " t" +
                     std::to_string(static_cast<int>(w.test));
  if (w.quantity != 0) text += " v" + std::to_string(w.value);
  // The two other figures are the neighbours for a spike, and the value before and the hours
  // between for a rate. For a flat run the first is its length and the second is left out.
  if (w.test == convert::plausibility_test::spike || w.test == convert::plausibility_test::rate ||
      w.test == convert::plausibility_test::flat) {
    text += " o" + std::to_string(w.other[0]);
    if (w.test != convert::plausibility_test::flat) text += "," + std::to_string(w.other[1]);
  }
  if (w.test == convert::plausibility_test::gap) {
    // The reference keeps the length of a gap in `value`. A finding that has it in `step` is
    // rendered the same way, so either place will do.
    text += " h" + std::to_string(w.step != 0 ? w.step : w.value);
  }
  // A time out of range has no usable time to show, so it is known by its line alone.
  if (w.quantity == 0 && w.test != convert::plausibility_test::range) {
    text += " @" + std::to_string(w.time);
  }
  return text;
}

// What the reference finds in a series, to be held against the findings and the summary of the
// tested code. `warnings` counts by quantity in the order of `values`; findings on the time are
// counted apart.
struct reference_result {
  std::vector<std::string> findings;  ///< rendered, in the order of the lines
  std::int64_t usual = 0;
  std::int64_t largest_gap = 0;
  std::uint64_t unordered = 0;
  std::array<std::uint64_t, 5> warnings{};
  std::uint64_t time_warnings = 0;
};

// Works in passes over the kept lines: first the step to each line, then the usual step, which
// needs all of them, then gaps, and last each quantity with its neighbours. The findings come out
// grouped by test and are sorted at the end. All arithmetic is in whole ten-thousandths and hours,
// so a value at a limit compares exactly.
reference_result reference(const std::vector<series_line>& lines,
                           const convert::plausibility_limits& limits) {
  using convert::plausibility_test;
  using convert::plausibility_warning;
  std::vector<plausibility_warning> found;
  const auto number = [](std::size_t i) { return i + 2; };  // after the header
  // Timing: each line with a time against the one before it that has one, none across a line
  // that cannot be read.
  std::vector<std::int64_t> step(lines.size(), 0);  // 0: none
  // Indexed by the length of the step in hours, so it needs one place more than the longest step;
  // place 0 stays empty.
  std::vector<std::uint64_t> count(convert::longest_usual_step + 1, 0);
  reference_result r;
  std::int64_t before = convert::no_time;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const series_line& l = lines[i];
    if (l.unreadable) {
      // The next line with a time then has no step, so it can be neither out of order nor after a
      // gap.
      before = convert::no_time;
      continue;
    }
    if (l.time == convert::no_time) {
      if (limits.time_range_on) {
        plausibility_warning w;
        w.at.number = number(i);
        w.test = plausibility_test::range;
        found.push_back(w);
      }
      // `before` is kept here, unlike at a line that cannot be read: with times 1, none, 3 the
      // third line has a step of 2. Its values are still not compared, as the line right before it
      // has no time.
      continue;
    }
    if (before != convert::no_time) {
      step[i] = l.time - before;
      if (step[i] <= 0) {
        ++r.unordered;
        if (limits.order_on) {
          plausibility_warning w;
          w.at.number = number(i);
          w.test = plausibility_test::order;
          w.time = l.time;
          found.push_back(w);
        }
      } else if (step[i] <= convert::longest_usual_step) {
        ++count[static_cast<std::size_t>(step[i])];
      }
    }
    // Also after a line that goes back: for hours 5, 4, 5 the steps are -1 and 1, so only the
    // second line is out of order.
    before = l.time;
  }
  // The most frequent step wins, and the shorter one on a tie, since a later step must have a
  // greater count: two steps of 1 h and two of 3 h give 1. Without a step to count it stays 0, and
  // then any step forward is a gap.
  for (std::int64_t d = 1; d <= convert::longest_usual_step; ++d) {
    if (count[static_cast<std::size_t>(d)] >
        (r.usual == 0 ? 0 : count[static_cast<std::size_t>(r.usual)])) {
      r.usual = d;
    }
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (step[i] > r.usual) r.largest_gap = std::max(r.largest_gap, step[i]);
    if (limits.gap_on && step[i] > r.usual) {
      plausibility_warning w;
      w.at.number = number(i);
      w.test = plausibility_test::gap;
      w.value = step[i];
      w.time = lines[i].time;
      found.push_back(w);
    }
  }
  if (r.largest_gap <= r.usual) r.largest_gap = 0;
  // Values: a value is compared with the one on the line before when both are numbers in range
  // on lines with times and nothing between them; a direction turns the short way.
  for (std::size_t q = 0; q < 5; ++q) {
    const convert::quantity_limits& lim = limits.quantity[q];
    // The limits themselves are in range. With the range test off, any number that is not missing
    // can be compared.
    const auto in_range = [&](std::int64_t v) {
      return v != no_value && (!lim.range_on || (v >= lim.min && v <= lim.max));
    };
    const auto usable = [&](std::size_t i) {
      return !lines[i].unreadable && lines[i].time != convert::no_time &&
             in_range(lines[i].values[q]);
    };
    // Directions are brought into the half circle either way, above -180 and up to 180 degrees.
    // From 350 to 10 the difference is -3400000, and adding a full turn makes it 200000, or 20
    // degrees. A change of exactly half a turn comes out as 180 whichever way it went.
    const auto change = [q](std::int64_t from, std::int64_t to) {
      std::int64_t c = to - from;
      if (q == 2 && c > 1'800'000) c -= 3'600'000;
      if (q == 2 && c <= -1'800'000) c += 3'600'000;
      return c;
    };
    const auto magnitude = [](std::int64_t v) { return v < 0 ? -v : v; };
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].unreadable) continue;
      const std::int64_t v = lines[i].values[q];
      // Tested before the check for usable lines, so a value out of range is reported even on a
      // line without a time.
      if (v != no_value && lim.range_on && (v < lim.min || v > lim.max)) {
        plausibility_warning w;
        w.at.number = number(i);
        w.quantity = static_cast<std::uint8_t>(q + 1);
        w.test = plausibility_test::range;
        w.value = v;
        found.push_back(w);
      }
      // The order matters: the test for the first line must come before the look at `i - 1`. Past
      // this point both lines have times, so `step[i]` is the time between just these two.
      if (!usable(i) || i == 0 || !usable(i - 1)) continue;
      const std::int64_t from = lines[i - 1].values[q];
      // The limit is multiplied by the hours instead of dividing the change: with 20000 an hour, 2
      // hours allow 40000, and 40001 is too much. A repeated hour or one that goes back has no
      // rate.
      if (lim.rate_on && step[i] >= 1 && magnitude(change(from, v)) > lim.rate * step[i]) {
        plausibility_warning w;
        w.at.number = number(i);
        w.quantity = static_cast<std::uint8_t>(q + 1);
        w.test = plausibility_test::rate;
        w.value = v;
        w.other = {from, step[i]};
        found.push_back(w);
      }
      // A spike shows only once the value after it is known, so it is found at line `i` but
      // belongs to line `i - 1`. Both steps around it must be the usual one.
      if (lim.spike_on && i >= 2 && usable(i - 2) && r.usual != 0 && step[i] == r.usual &&
          step[i - 1] == r.usual) {
        const std::int64_t a = lines[i - 2].values[q];
        // The difference of the two changes is twice the distance from the neighbours' mean, hence
        // twice the limit. For 1000, 7000, 1000 the changes are 6000 and -6000, 12000 apart, which
        // is more than 10000; with 6000 in the middle it is exactly 10000 and passes. Taking
        // changes also lets directions cross north: 350, 0, 10 gives 0.
        if (magnitude(change(a, from) - change(from, v)) > 2 * lim.spike) {
          plausibility_warning w;
          w.at.number = number(i - 1);
          w.quantity = static_cast<std::uint8_t>(q + 1);
          w.test = plausibility_test::spike;
          w.value = from;
          w.other = {a, v};
          found.push_back(w);
        }
      }
    }
    // Flat: runs of one value on lines one after another, each line readable and with a time.
    if (!lim.flat_on) continue;
    // The hours between the lines play no part, so a run goes on across a gap or a repeated hour;
    // a missing value or one out of range ends it.
    for (std::size_t i = 0; i < lines.size();) {
      if (!usable(i)) {
        ++i;
        continue;
      }
      std::size_t end = i + 1;
      while (end < lines.size() && usable(end) && lines[end].values[q] == lines[i].values[q]) {
        ++end;
      }
      // One line alone is never a run, even if the limit were below 2.
      if (end - i >= std::max<std::uint64_t>(lim.flat, 2)) {
        plausibility_warning w;
        w.at.number = number(i);
        w.quantity = static_cast<std::uint8_t>(q + 1);
        w.test = plausibility_test::flat;
        w.value = lines[i].values[q];
        w.other = {static_cast<std::int64_t>(end - i), 0};
        found.push_back(w);
      }
      // Going on after the whole run reports it once, at its first line.
      i = end;
    }
  }
  // The findings are compared as a list, so they must be in the order in which the tested code
  // gives them; both go by `shown_before`.
  std::stable_sort(found.begin(), found.end(), convert::shown_before);
  for (const plausibility_warning& w : found) {
    r.findings.push_back(render(w));
    if (w.quantity == 0) {
      ++r.time_warnings;
    } else {
      ++r.warnings[w.quantity - 1u];
    }
  }
  return r;
}

/// The data line of `l` as the reading and the cleaning would leave it.
convert::data_line line_of(const series_line& l) {
  convert::data_line line;
  line.values = l.record;
  // Where the digits of each quantity are kept, in the order of `values`. The direction's entries
  // here and in `reals` are placeholders that are not used, since the loop handles it apart.
  const std::size_t index[] = {convert::value_index::hs, convert::value_index::tm, 0,
                               convert::value_index::tp, convert::value_index::watlev};
  double* const reals[] = {&line.values.hs, &line.values.tm, nullptr, &line.values.tp,
                           &line.values.watlev};
  for (std::size_t q = 0; q < 5; ++q) {
    const std::int64_t v = l.values[q];
    if (q == 2) {
      // The record holds whole degrees: 3500000 becomes 350.
      line.values.dir = v == no_value ? convert::missing : static_cast<std::int32_t>(v / 10000);
      continue;
    }
    if (v == no_value) {
      *reals[q] = convert::missing;
      continue;
    }
    *reals[q] = static_cast<double>(v) / 10000;
    // The digits are the magnitude in ten-thousandths with the sign apart: -1000 is carried as
    // 1000 and negative, beside the double -0.1. A missing value leaves its digits as a fresh line
    // has them.
    line.digits.reals[index[q]] = {static_cast<std::uint64_t>(v < 0 ? -v : v), v < 0, true};
  }
  return line;
}

// Each series has limits and lines of its own, and goes through the reference and the tested code.
// The fixed seed gives the same series on each run, so a failing series number can be found again.
TEST(plausibility, agrees_with_a_plain_reference_on_random_series) {
  std::mt19937_64 random(29);
  const auto pick = [&random](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  for (int series = 0; series < 3000; ++series) {
    SCOPED_TRACE("series " + std::to_string(series));
    convert::plausibility_limits limits = convert::default_limits();
    for (convert::quantity_limits& l : limits.quantity) {
      l.spike_on = pick(4) != 0;
      l.rate_on = pick(4) != 0;
      l.flat_on = pick(4) != 0;
      l.range_on = pick(6) != 0;
      l.spike = 10000 * static_cast<std::int64_t>(1 + pick(3));
      l.rate = 10000 * static_cast<std::int64_t>(1 + pick(3));
      // Runs of 2 to 4 lines are enough here; the default of 12 would hardly be reached with
      // values drawn one by one.
      l.flat = 2 + pick(3);
    }
    limits.gap_on = pick(5) != 0;
    limits.order_on = pick(5) != 0;
    limits.time_range_on = pick(5) != 0;
    // Values from small sets, so that runs, spikes and repeats come often; some out of range.
    const std::vector<std::int64_t> choices[] = {
        {10000, 10000, 12000, 50000, 0, 250000, no_value},
        {50000, 50000, 60000, 1, 0, no_value},
        {3500000, 100000, 0, 3600000, 1800000, 3700000, no_value},
        {80000, 80000, 200000, 1, 0, no_value},
        {1000, 1000, -1000, 0, 30000, -250000, no_value}};
    // From 1 to 60 lines, so series too short for a spike or even for a step come up as well.
    std::vector<series_line> lines(1 + pick(60));
    std::int64_t hours = 0;
    // Mostly hourly, so that a usual step can form, with repeated hours, steps back and one very
    // long jump among them. The total can go below 0, before the start of 2010.
    const std::int64_t steps[] = {1, 1, 1, 1, 2, 3, 3, 0, -2, 200};
    for (series_line& l : lines) {
      const std::size_t kind = pick(20);
      if (kind == 0) {
        l.unreadable = true;
        continue;
      }
      hours += steps[pick(std::size(steps))];
      // Rounded down also below 0, where plain division would round toward 0: -1 gives day -1 and
      // hour 23, and -24 gives day -1 and hour 0.
      const std::int64_t day = hours >= 0 ? hours / 24 : -((-hours + 23) / 24);
      std::int32_t hour = static_cast<std::int32_t>(hours - day * 24);
      std::int64_t day_time = day;
      // The date of the day, counted from 2010-01-01.
      std::int32_t year = 2010;
      std::int32_t month = 1;
      std::int64_t d = day_time + 1;
      // Day numbers before the month are carried back: day -1 gives `d` 0, which becomes 31
      // December 2009. The loop below carries forward in the same way.
      while (d < 1) {
        if (--month == 0) {
          month = 12;
          --year;
        }
        d += convert::days_in_month(year, month);
      }
      while (d > convert::days_in_month(year, month)) {
        d -= convert::days_in_month(year, month);
        if (++month == 13) {
          month = 1;
          ++year;
        }
      }
      std::int32_t day_of_month = static_cast<std::int32_t>(d);
      // Hour 0 sometimes written as hour 24 of the day before.
      if (hour == 0 && day_of_month > 1 && pick(3) == 0) {
        --day_of_month;
        hour = 24;
      }
      l.record.year = year;
      l.record.month = month;
      l.record.day = day_of_month;
      l.record.hour = hour;
      if (kind == 1) l.record.hour = convert::missing;
      if (kind == 2) l.record.hour = 25 + static_cast<std::int32_t>(pick(70));
      if (kind == 3) l.record.month = 13;
      // The time is taken from the finished record, after the changes above, so `time_of` decides
      // which of these dates have none. The reference relies on it and does not test it.
      l.time = convert::time_of(l.record);
      for (std::size_t q = 0; q < 5; ++q) l.values[q] = choices[q][pick(choices[q].size())];
    }
    const reference_result expected = reference(lines, limits);

    // Without the cap on warnings, as the reference lists all of its findings.
    convert::plausibility_check tests(limits, convert::plausibility_check::every_warning);
    tests.start("s.txt");
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].unreadable) {
        // The check must hear of an unreadable line, as it breaks the comparison between the lines
        // on either side of it.
        tests.skip_line();
        continue;
      }
      tests.add(line_of(lines[i]), {i + 2, 0});
    }
    std::vector<convert::plausibility_warning> found;
    const convert::plausibility_summary summary = tests.finish(found);
    std::vector<std::string> rendered;
    for (const convert::plausibility_warning& w : found) rendered.push_back(render(w));
    EXPECT_EQ(rendered, expected.findings);
    EXPECT_EQ(summary.usual_step, expected.usual);
    EXPECT_EQ(summary.largest_gap, expected.largest_gap);
    EXPECT_EQ(summary.unordered, expected.unordered);
    EXPECT_EQ(summary.warnings, expected.warnings);
    EXPECT_EQ(summary.time_warnings, expected.time_warnings);
    // The first series that differs is enough; the ones after it would only bury its output.
    if (HasFailure()) break;
  }
}

}  // namespace
