// SPDX-License-Identifier: Apache-2.0
// The command line: the answers to --help and --version, the refusal of anything else, and -C.
// None of them but -C may touch a file.

#include "convert/command_line.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "testing/expected_output.h"
#include "testing/run_capture.h"
#include "testing/temp_dir.h"

namespace {

using testing_support::convert_here;
using testing_support::file_exists;
using testing_support::read_file;
using testing_support::scoped_temp_dir;
using testing_support::write_file;

// Runs the converter on argument lists in a throwaway directory and compares exit status, both
// output streams and the files left behind. Each test sets up scoped_temp_dir first and then
// plants the same small network with write_network(), since the file names are relative to the
// current directory. Most runs go through convert_here() inside this process, so a directory
// option moves the test itself too; the last test starts the built executable. The earlier run's
// series file is a marker: its text tells whether a run wrote where it should not.
constexpr std::string_view one_station = "1\nstnid filename lon lat datum conv\nS1 a.txt 1 2 D 0\n";
// A header, then one record of date, hour and five values, enough for the station to convert with
// status 0.
constexpr std::string_view one_line = "header\n1/15/2010 13 1.25 6.0 270 8.5 0.42\n";

/// The answer to --help, byte for byte.
constexpr std::string_view help_text =
    "Usage: zad2vorne [--check [--strict] [--limits FILE] [--format FORMAT]] [-C DIR]\n"
    "Converts the station network in the current directory into five VORNE series files.\n"
    "\n"
    "Reads the station list ZAD_Stations_v1.txt and the data file of every station it lists, and\n"
    "writes hs_ZAD_v1.VORNE, dir_ZAD_v1.VORNE, tm_ZAD_v1.VORNE, tp_ZAD_v1.VORNE and\n"
    "watlev_ZAD_v1.VORNE beside them, replacing earlier ones. Progress goes to standard output,\n"
    "a report of what stopped the run to standard error.\n"
    "\n"
    "Options:\n"
    "      --check          read everything as a conversion would and report every problem\n"
    "                       and a summary of each station; no series file is written;\n"
    "                       values that convert but look wrong are warnings\n"
    "      --strict         with --check: exit with status 3 when there are warnings and\n"
    "                       no problem\n"
    "      --limits FILE    with --check: the limits of the warnings, read from FILE\n"
    "      --format FORMAT  with --check: report as text (the default) or as jsonl, one\n"
    "                       JSON object a line on standard output\n"
    "  -C, --directory DIR  work in DIR instead of the current directory\n"
    "  -h, --help           show this text and exit\n"
    "  -V, --version        show the version and exit\n"
    "\n"
    "Exit status: 0 when the conversion is complete (with --check: would be); 2 when a file\n"
    "cannot be opened, read or written, or a line cannot be read; 1 when memory runs out;\n"
    "with --check --strict, 3 when it would be complete but there are warnings.\n"
    "The manual page zad2vorne(1) describes the files and the reports.\n";

/// A network of one station in the current directory, and an earlier run's series file.
void write_network() {
  // The list names a.txt as the data file of S1, so the next write must use that name or the
  // conversions below could not open it.
  write_file("ZAD_Stations_v1.txt", one_station);
  write_file("a.txt", one_line);
  // Only one series file is planted, so a run that converts by mistake shows twice: it overwrites
  // hs_ZAD_v1.VORNE and creates dir_ZAD_v1.VORNE.
  write_file("hs_ZAD_v1.VORNE", "from an earlier run\n");
}

// An argument list and the whole of standard error it must give. Status 2 and an empty standard
// output hold for every row, so they are not fields.
struct refusal {
  std::vector<const char*> args;
  std::string err;
};

// The rows also fix what is decided first. '--help x' is refused, so help is not answered before
// the rest has been read, and '--limits=a.txt -C .' is refused for lack of --check although each
// option is well formed. A lone '--' has no special meaning. A directory that cannot be entered
// gives the system's reason without the hint to try --help.
TEST(command_line, anything_but_its_options_is_refused_and_touches_nothing) {
  // The row '-C a.txt' depends on write_network(): a.txt must exist as a plain file, or the reason
  // would be a missing directory.
  const refusal rows[] = {
      {{"--frobnicate"},
       "zad2vorne: unexpected argument '--frobnicate'\nTry 'zad2vorne --help'.\n"},
      {{"data/"}, "zad2vorne: unexpected argument 'data/'\nTry 'zad2vorne --help'.\n"},
      {{"-"}, "zad2vorne: unexpected argument '-'\nTry 'zad2vorne --help'.\n"},
      {{"--", "-h"}, "zad2vorne: unexpected argument '--'\nTry 'zad2vorne --help'.\n"},
      {{"--help", "x"}, "zad2vorne: unexpected argument 'x'\nTry 'zad2vorne --help'.\n"},
      {{"-C"}, "zad2vorne: option '-C' needs a directory\nTry 'zad2vorne --help'.\n"},
      {{"--directory"},
       "zad2vorne: option '--directory' needs a directory\nTry 'zad2vorne --help'.\n"},
      {{"-C", "missing"},
       "zad2vorne: cannot change to directory 'missing': No such file or directory\n"},
      {{"-C", "a.txt"}, "zad2vorne: cannot change to directory 'a.txt': Not a directory\n"},
      {{"--limits", "a.txt"},
       "zad2vorne: option '--limits' needs '--check'\nTry 'zad2vorne --help'.\n"},
      {{"--limits=a.txt", "-C", "."},
       "zad2vorne: option '--limits' needs '--check'\nTry 'zad2vorne --help'.\n"},
      {{"--check", "--limits"},
       "zad2vorne: option '--limits' needs a file\nTry 'zad2vorne --help'.\n"},
      {{"--check", "--limits="},
       "zad2vorne: option '--limits' needs a file\nTry 'zad2vorne --help'.\n"},
      {{"--strict"}, "zad2vorne: option '--strict' needs '--check'\nTry 'zad2vorne --help'.\n"},
      {{"--format=jsonl"},
       "zad2vorne: option '--format' needs '--check'\nTry 'zad2vorne --help'.\n"},
      {{"--format", "text", "-C", "."},
       "zad2vorne: option '--format' needs '--check'\nTry 'zad2vorne --help'.\n"},
      {{"--check", "--format"},
       "zad2vorne: option '--format' needs a format (text or jsonl)\nTry 'zad2vorne --help'.\n"},
      {{"--check", "--format="},
       "zad2vorne: option '--format' needs a format (text or jsonl)\nTry 'zad2vorne --help'.\n"},
      {{"--check", "--format=json"},
       "zad2vorne: unknown format 'json' (text or jsonl)\nTry 'zad2vorne --help'.\n"},
      {{"--strict=yes", "--check"},
       "zad2vorne: unexpected argument '--strict=yes'\nTry 'zad2vorne --help'.\n"},
  };
  for (const refusal& row : rows) {
    SCOPED_TRACE(row.err);
    // A new directory for each row, so that what one run did to the files cannot decide the checks
    // of the next.
    scoped_temp_dir dir;
    write_network();
    const auto outcome = convert_here(row.args);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, row.err);
    EXPECT_EQ(read_file("hs_ZAD_v1.VORNE"), "from an earlier run\n");
    EXPECT_FALSE(file_exists("dir_ZAD_v1.VORNE"));
  }
}

// When both options are given the last one decides: '-V -h' prints the help.
TEST(command_line, help_and_version_answer_and_touch_nothing) {
  // The first list is spelled out as a vector because the element type of the whole braced list is
  // deduced from it; the bare lists after it convert to that type.
  for (const std::vector<const char*>& args :
       {std::vector<const char*>{"--help"}, {"-h"}, {"-V", "-h"}, {"--version"}, {"-V"}}) {
    SCOPED_TRACE(args.front());
    scoped_temp_dir dir;
    write_network();
    const auto outcome = convert_here(args);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "");
    // Comparing through string_view compares characters; two plain pointers would compare
    // addresses.
    if (args.back() == std::string_view("-h") || args.back() == std::string_view("--help")) {
      EXPECT_EQ(outcome.out, help_text);
    } else {
      // ZAD2VORNE_VERSION must be a macro for a string literal, since it is joined to the literals
      // on either side.
      EXPECT_EQ(outcome.out, "zad2vorne " ZAD2VORNE_VERSION
                             "\n"
                             "Copyright 2026 The zad2vorne authors\n"
                             "License Apache-2.0: Apache License, Version 2.0 "
                             "<https://www.apache.org/licenses/LICENSE-2.0>\n"
                             "This is free software: you are free to change and redistribute it.\n"
                             "There is NO WARRANTY, to the extent permitted by law.\n");
    }
    EXPECT_EQ(read_file("hs_ZAD_v1.VORNE"), "from an earlier run\n");
    EXPECT_FALSE(file_exists("dir_ZAD_v1.VORNE"));
  }
}

// In '-C sub -C ../net' the second path is taken from inside sub, which gives net; taken from the
// starting directory it would lead out of the temporary one.
TEST(command_line, a_directory_option_converts_there_and_writes_nothing_here) {
  for (const std::vector<const char*>& args : {std::vector<const char*>{"-C", "net"},
                                               {"--directory", "net"},
                                               {"--directory=net"},
                                               {"-Cnet"},
                                               {"-C", "sub", "-C", "../net"}}) {
    SCOPED_TRACE(args.back());
    scoped_temp_dir dir;
    write_network();
    std::filesystem::create_directory("sub");
    std::filesystem::create_directory("net");
    // Both inputs move to net, so a run that stayed here would find no station list.
    std::filesystem::rename("ZAD_Stations_v1.txt", "net/ZAD_Stations_v1.txt");
    std::filesystem::rename("a.txt", "net/a.txt");
    const auto outcome = convert_here(args);
    // Back where the test began: the run changed the directory of this process.
    ASSERT_EQ(platform::change_directory(dir.path()), 0);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.out,
              std::string(testing_support::prompt) + testing_support::progress(1, "S1"));
    // Relative names again, right only after the change back above: in net this name is the newly
    // written series.
    EXPECT_EQ(read_file("hs_ZAD_v1.VORNE"), "from an earlier run\n");
    EXPECT_FALSE(file_exists("dir_ZAD_v1.VORNE"));
    for (const auto& s : testing_support::all_series) {
      SCOPED_TRACE(s.file);
      // Only as many characters as the headers have are compared, so what the series holds after
      // them does not matter here.
      EXPECT_EQ(read_file("net/" + s.file).substr(0, testing_support::headers(s).size()),
                testing_support::headers(s));
    }
  }
}

TEST(command_line, the_executable_takes_its_arguments) {
  scoped_temp_dir dir;
  write_network();
  const auto help = testing_support::run_binary(testing_support::run_setup{}, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, help_text);
  const auto converted = testing_support::run_binary(testing_support::run_setup{}, {"-C", "."});
  EXPECT_EQ(converted.status, 0);
  EXPECT_EQ(converted.err, "");
  // Five characters are enough: the earlier text begins with 'from ', so these prove that the file
  // was replaced.
  EXPECT_EQ(read_file("hs_ZAD_v1.VORNE").substr(0, 5), " % VO");
}

}  // namespace
