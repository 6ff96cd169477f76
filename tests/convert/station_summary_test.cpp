// SPDX-License-Identifier: Apache-2.0
#include "convert/station_summary.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using convert::data_record;
using convert::station_summary;

/// The counts of `s` as one compact string.
std::string render(const station_summary& s) {
  // Each quantity is written as missing(cleaned), so "1(0)" is a value that was already missing
  // and "1(1)" one that cleaning made missing.
  std::string text = "lines=" + std::to_string(s.lines) + " missing=";
  for (std::size_t q = 0; q < station_summary::quantities; ++q) {
    text += std::to_string(s.missing_values[q]) + "(" + std::to_string(s.cleaned[q]) + ")";
    text += q + 1 < station_summary::quantities ? "," : "";
  }
  return text + " hhmm=" + std::to_string(s.hhmm);
}

/// Counts the lines as a run converts them with datum offset `conv`.
station_summary summarise(std::vector<std::string_view> lines, double conv) {
  station_summary s;
  // One data_line serves all the lines, so a value left over from the line before would show up as
  // a wrong count.
  convert::data_line record;
  for (const std::string_view line : lines) {
    convert::parse_data_line(line, record);
    // The copy has to be taken before clean_record, which changes the values in place. `add` needs
    // both states: -1.5 that becomes missing counts as missing and cleaned, while -999 in both
    // counts as missing only.
    const data_record given = record.values;
    convert::clean_record(conv, record.values, record.digits);
    s.add(given, record.values);
  }
  return s;
}

// `lines` go through one summary in order, `conv` is the datum offset for all of them, and
// `expected` is in the form `render` writes.
struct row {
  std::string_view name;
  std::vector<std::string_view> lines;
  double conv;
  std::string_view expected;
};

TEST(station_summary, counts_missing_cleaned_and_hhmm_lines) {
  // In "0 ,,,,4" the first comma only ends the hour. The next three leave hs, tm and dir null, 4
  // becomes tp, and watlev is absent, which gives 1(0),1(0),1(0),0(0),1(0). In the last row hours
  // 100 and 2300 count as hhmm but 99 does not, and three absent water levels give 3(0).
  const row rows[] = {
      {"nothing missing",
       {"1/1/2010 0 1 2 3 4 5"},
       0,
       "lines=1 missing=0(0),0(0),0(0),0(0),0(0) hhmm=0"},
      // hs, tm, dir, tp, watlev in that order; -1 is cleaned, -0.99 is not, dir below 0 is.
      {"cleaned at -1 and below",
       {"1/1/2010 0 -1 -3 -1 -0.99 -1.5"},
       0,
       "lines=1 missing=1(1),1(1),1(1),0(0),1(1) hhmm=0"},
      {"given as missing is not cleaned",
       {"1/1/2010 0 -999 -999 -999 -999 -999"},
       0,
       "lines=1 missing=1(0),1(0),1(0),1(0),1(0) hhmm=0"},
      {"null and absent values are not cleaned",
       {"1/1/2010 0 ,,,,4"},
       0.5,
       "lines=1 missing=1(0),1(0),1(0),0(0),1(0) hhmm=0"},
      {"NaN is a value",
       {"1/1/2010 0 nan nan 0 nan nan"},
       0,
       "lines=1 missing=0(0),0(0),0(0),0(0),0(0) hhmm=0"},
      // The offset shifts a kept water level; it never turns a missing one into a value.
      {"offset",
       {"1/1/2010 0 1 2 3 4 -0.5", "1/1/2010 1 1 2 3 4 -999"},
       0.5,
       "lines=2 missing=0(0),0(0),0(0),0(0),1(0) hhmm=0"},
      {"hours above 99",
       {"1/1/2010 99 1 2 3 4", "1/1/2010 100 1 2 3 4", "1/1/2010 2300 1 2 3 4"},
       0,
       "lines=3 missing=0(0),0(0),0(0),0(0),3(0) hhmm=2"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    // Comparing the whole string checks every counter, including those that should have stayed at
    // zero.
    EXPECT_EQ(render(summarise(r.lines, r.conv)), r.expected);
  }
}

TEST(station_summary, table_aligns_columns_and_totals_the_network) {
  // The summaries are filled in by hand, so this test depends on the table's layout and totals and
  // not on parsing or cleaning.
  station_summary a;
  a.position = 1;
  a.stnid = "A";
  a.filename = "a.txt";
  a.lines = 12345;
  // Times as the time module counts them; a year before 0 keeps its sign.
  a.plausibility.first = convert::day_time(2010, 1, 2) + 3;
  // Hour 24 of December 31 in year -5 rolls over to hour 0 of January 1 in year -4, shown as
  // "-0004-01-01 00".
  a.plausibility.last = convert::day_time(-5, 12, 31) + 24;
  // The order is hs, tm, dir, tp, watlev. The total row adds each column over the stations, so
  // watlev becomes 4 + 100 = 104.
  a.missing_values = {1, 22, 0, 0, 4};
  a.cleaned = {1, 10, 0, 0, 0};
  a.hhmm = 7;
  a.plausibility.unordered = 1;
  // Steps and gaps are in hours and print with a unit, "1 h" and "170 h". They are not summed: the
  // total row shows "-".
  a.plausibility.usual_step = 1;
  a.plausibility.largest_gap = 170;
  // Same order as the missing values; the time warnings are kept apart and fill the last column of
  // the second table.
  a.plausibility.warnings = {3, 0, 0, 12, 0};
  a.plausibility.time_warnings = 2;
  // Times, step and gap stay at their defaults here, which the table must show as "-" and not as a
  // date or 0 h.
  station_summary b;
  b.position = 2;
  // Texts show control bytes as escapes, as the reports do.
  b.stnid = std::string("LONG NAME\t2");
  b.filename = "b.txt";
  // "100 (0)" is wider than the heading, so it sets the width that the other watlev cells are
  // aligned to.
  b.missing_values = {0, 0, 0, 0, 100};
  const std::vector<station_summary> stations = {a, b};
  // clang-format off
  EXPECT_EQ(convert::summary_table(stations),
            "#  stnid           file        lines  first          last               hs       tm    dir     tp   watlev  hhmm  unordered\n"
            "1  A               a.txt       12345  2010-01-02 03  -0004-01-01 00  1 (1)  22 (10)  0 (0)  0 (0)    4 (0)     7          1\n"
            "2  LONG NAME\\x092  b.txt           0  -              -               0 (0)    0 (0)  0 (0)  0 (0)  100 (0)     0          0\n"
            "   total           2 stations  12345  -              -               1 (1)  22 (10)  0 (0)  0 (0)  104 (0)     7          1\n"
            "\n"
            "#  stnid           step  largest gap  hs  tm  dir  tp  watlev  time\n"
            "1  A                1 h        170 h   3   0    0  12       0     2\n"
            "2  LONG NAME\\x092     -            -   0   0    0   0       0     0\n"
            "   total              -            -   3   0    0  12       0     2\n");
  // clang-format on
}

// With no station, both tables still have their headings and a total row of zeros.
TEST(station_summary, table_of_no_station_and_of_one) {
  // clang-format off
  EXPECT_EQ(convert::summary_table({}),
            "#  stnid  file        lines  first  last     hs     tm    dir     tp  watlev  hhmm  unordered\n"
            "   total  0 stations      0  -      -     0 (0)  0 (0)  0 (0)  0 (0)   0 (0)     0          0\n"
            "\n"
            "#  stnid  step  largest gap  hs  tm  dir  tp  watlev  time\n"
            "   total     -            -   0   0    0   0       0     0\n");
  // clang-format on
  station_summary one;
  one.position = 1;
  one.stnid = "S";
  // The name is shorter than "1 station" in the total row, so the total's text sets the width of
  // the file column. The count also switches to the singular here.
  one.filename = "s.txt";
  // clang-format off
  EXPECT_EQ(convert::summary_table({one}),
            "#  stnid  file       lines  first  last     hs     tm    dir     tp  watlev  hhmm  unordered\n"
            "1  S      s.txt          0  -      -     0 (0)  0 (0)  0 (0)  0 (0)   0 (0)     0          0\n"
            "   total  1 station      0  -      -     0 (0)  0 (0)  0 (0)  0 (0)   0 (0)     0          0\n"
            "\n"
            "#  stnid  step  largest gap  hs  tm  dir  tp  watlev  time\n"
            "1  S         -            -   0   0    0   0       0     0\n"
            "   total     -            -   0   0    0   0       0     0\n");
  // clang-format on
}

}  // namespace
