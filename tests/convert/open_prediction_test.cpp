// SPDX-License-Identifier: Apache-2.0
// Where the opens of a run lead: the series files it would create or refuse, and the data files
// that lead to one of them or through one, with the files planted as a directory holds them.

#include "convert/open_prediction.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "convert/series.h"
#include "convert/statements.h"
#include "platform/files.h"
#include "testing/temp_dir.h"

namespace {

using testing_support::scoped_temp_dir;
using testing_support::write_file;
namespace fs = std::filesystem;

/// The five series files created in order: "NAME: MESSAGE" for each that the run would refuse,
/// joined by " | "; "created" when none is.
std::string create_all(convert::open_prediction& series) {
  std::string refused;
  for (std::size_t i = 0; i < convert::series_file_names.size(); ++i) {
    const std::string_view name = convert::series_file_names[i];
    const std::optional<textio::failure> f =
        series.create_series(convert::statements::create_series[i], name);
    if (!f) continue;
    EXPECT_EQ(f->status, textio::status_stopped);
    if (!refused.empty()) refused += " | ";
    refused += std::string(name) + ": " + f->message;
  }
  return refused.empty() ? "created" : refused;
}

struct series_case {
  std::string_view name;
  bool links;  ///< plants symbolic links
  std::function<void()> plant;
  std::string_view expected;
};

TEST(open_prediction, series_files_refused_as_the_run_refuses_them) {
  const series_case cases[] = {
      {"an empty directory", false, [] {}, "created"},
      {"series files of an earlier run", false,
       [] {
         write_file("hs_ZAD_v1.VORNE", "earlier\r\n");
         write_file("watlev_ZAD_v1.VORNE", "earlier\r\n");
       },
       "created"},
      {"a directory of a series file's name", false,
       [] { fs::create_directory("tm_ZAD_v1.VORNE"); },
       "tm_ZAD_v1.VORNE: 'tm_ZAD_v1.VORNE' is a directory"},
      {"a link loop", true, [] { fs::create_symlink("tp_ZAD_v1.VORNE", "tp_ZAD_v1.VORNE"); },
       "tp_ZAD_v1.VORNE: Too many levels of symbolic links"},
      {"a link into a missing directory", true,
       [] { fs::create_symlink("nowhere/w.VORNE", "watlev_ZAD_v1.VORNE"); },
       "watlev_ZAD_v1.VORNE: File 'watlev_ZAD_v1.VORNE' does not exist"},
      {"two dangling links to one name", true,
       [] {
         fs::create_symlink("one.txt", "hs_ZAD_v1.VORNE");
         fs::create_symlink("./one.txt", "dir_ZAD_v1.VORNE");
       },
       "dir_ZAD_v1.VORNE: File already opened in another unit"},
      {"two links to one file", true,
       [] {
         write_file("one.txt", "");
         fs::create_symlink("one.txt", "dir_ZAD_v1.VORNE");
         fs::create_symlink("one.txt", "tp_ZAD_v1.VORNE");
       },
       "tp_ZAD_v1.VORNE: File already opened in another unit"},
  };
  for (const series_case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.links && !testing_support::symbolic_links) continue;
    scoped_temp_dir dir;
    c.plant();
    convert::open_prediction series;
    EXPECT_EQ(create_all(series), c.expected);
  }
}

TEST(open_prediction, data_files_that_lead_to_a_series_file) {
  scoped_temp_dir dir;
  write_file("hs_ZAD_v1.VORNE", "earlier\r\n");
  write_file("42040.txt", "header\n");
  convert::open_prediction series;
  ASSERT_EQ(create_all(series), "created");

  // A series file there already is told by its identity, once the data file is open.
  platform::file_info info;
  ASSERT_EQ(platform::info_of_name("hs_ZAD_v1.VORNE", info), 0);
  EXPECT_TRUE(series.holds(info.id));
  ASSERT_EQ(platform::info_of_name("42040.txt", info), 0);
  EXPECT_FALSE(series.holds(info.id));

  // One the run creates is not there for the check: its name tells, blanks after it ignored.
  const struct {
    std::string_view name;
    std::optional<std::string_view> message;
  } names[] = {
      {"dir_ZAD_v1.VORNE", "File already opened in another unit"},
      {"./tm_ZAD_v1.VORNE   ", "File already opened in another unit"},
      {"tp_ZAD_v1.VORNE/x.txt", "Not a directory"},
      {"missing.txt", std::nullopt},
      {"sub/dir_ZAD_v1.VORNE", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& n : names) {
    SCOPED_TRACE(n.name);
    EXPECT_EQ(series.data_file_message(n.name), n.message);
  }
}

}  // namespace
