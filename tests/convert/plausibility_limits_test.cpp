// SPDX-License-Identifier: Apache-2.0
// The limits of the plausibility tests: a limits file that is refused, line by line, and the
// defaults as the README documents them.

#include "convert/plausibility_limits.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>

#include "testing/run_capture.h"
#include "testing/temp_dir.h"

namespace {

using testing_support::convert_here;
using testing_support::read_file;
using testing_support::scoped_temp_dir;
using testing_support::write_file;

// `text` is the whole limits file. `report` is the one line expected on standard error, without
// its newline, which the comparison adds.
struct limits_case {
  std::string_view text;
  std::string_view report;
};

TEST(plausibility_limits, file_that_is_not_understood_stops_before_anything_is_read) {
  const limits_case cases[] = {
      {"# fine\nhs spike 2\nwaves spike 1\n",
       "zad2vorne: l.txt:3: Unknown quantity 'waves' (hs, tm, dir, tp, watlev or time)"},
      {"hs spkie 1\n", "zad2vorne: l.txt:1: Unknown test 'spkie' for hs"},
      {"time flat off\n", "zad2vorne: l.txt:1: Unknown test 'flat' for time"},
      {"hs\n", "zad2vorne: l.txt:1: Wrong number of values for hs"},
      {"hs range 1\n", "zad2vorne: l.txt:1: Wrong number of values for hs range"},
      {"hs spike 1 2\n", "zad2vorne: l.txt:1: Wrong number of values for hs spike"},
      {"hs spike 0.00001\n", "zad2vorne: l.txt:1: Bad limit '0.00001' for hs spike"},
      {"hs rate -1\n",
       "zad2vorne: l.txt:1: Negative limit '-1' for hs rate: only a range may be below 0"},
      {"\n\nhs flat -24\n",
       "zad2vorne: l.txt:3: Negative limit '-24' for hs flat: only a range may be below 0"},
      {"hs spike ++2\n", "zad2vorne: l.txt:1: Bad limit '++2' for hs spike"},
      {"time range 1\n", "zad2vorne: l.txt:1: Bad limit '1' for time range"},
      {"hs spike 100000001\n", "zad2vorne: l.txt:1: Bad limit '100000001' for hs spike"},
      {"hs spike on\n", "zad2vorne: l.txt:1: Bad limit 'on' for hs spike"},
      {"hs flat 1\n", "zad2vorne: l.txt:1: Bad limit '1' for hs flat"},
      {"hs flat 2.5\n", "zad2vorne: l.txt:1: Bad limit '2.5' for hs flat"},
      {"time gap 1\n", "zad2vorne: l.txt:1: Bad limit '1' for time gap"},
      {"watlev range 1 -1\n", "zad2vorne: l.txt:1: Lower limit above the upper for watlev range"},
      {"hs range x\xff 1\n", "zad2vorne: l.txt:1: Bad limit 'x\\xFF' for hs range"},
  };
  for (const limits_case& c : cases) {
    SCOPED_TRACE(c.text);
    scoped_temp_dir dir;
    write_file("l.txt", c.text);
    // No station list: the limits are refused before it would be missed.
    const auto outcome = convert_here({"--check", "--limits", "l.txt"});
    // A refusal is one report on standard error, status 2 and nothing on standard output, so no
    // part of a check's summary may have been printed by then.
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err, std::string(c.report) + "\n");
    EXPECT_EQ(outcome.out, "");
  }
  scoped_temp_dir dir;
  // Names that cannot be read as a file at all: one that does not exist and one that is a
  // directory. These reports have no line number, and here the expected text includes its newline.
  std::filesystem::create_directory("d");
  for (const auto& [name, report] :
       {std::pair<const char*, std::string_view>{
            "none.txt", "zad2vorne: none.txt: File 'none.txt' does not exist\n"},
        {"d", "zad2vorne: d: 'd' is a directory\n"}}) {
    const auto outcome = convert_here({"--check", "--limits", name});
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err, report);
  }
}

TEST(plausibility_limits, documented_defaults_are_the_limits_used) {
  // The README is found from this source file's own path: three parents up from
  // tests/convert/plausibility_limits_test.cpp is the directory that holds it. Moving this file to
  // another depth means changing the number of steps.
  const std::filesystem::path readme =
      std::filesystem::path(std::source_location::current().file_name())
          .parent_path()
          .parent_path()
          .parent_path() /
      "README.md";
  const std::string text = read_file(readme);
  // The sentence and the opening fence together mark the block, so a change to either in the
  // README fails the assertion below rather than comparing some other block.
  const std::string_view intro = "in the form of a limits file:\n\n```\n";
  const std::size_t start = text.find(intro);
  ASSERT_NE(start, std::string::npos);
  const std::size_t from = start + intro.size();
  // The block runs up to the next fence, so the text of the limits must match to the character,
  // its last newline included.
  EXPECT_EQ(text.substr(from, text.find("```", from) - from),
            convert::limits_text(convert::default_limits()));
  // Read back, they change nothing.
  scoped_temp_dir dir;
  write_file("l.txt", convert::limits_text(convert::default_limits()));
  convert::plausibility_limits read = convert::default_limits();
  // Two limits are put off their defaults first, one switch and the spike limit of the water level
  // (index 4 in the order hs, tm, dir, tp, watlev). A reading that skipped either line would leave
  // the change in place and fail the comparison.
  read.gap_on = false;
  read.quantity[4].spike = 0;
  convert::read_limits("l.txt", read);
  EXPECT_EQ(convert::limits_text(read), convert::limits_text(convert::default_limits()));
}

}  // namespace
