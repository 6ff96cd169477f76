// SPDX-License-Identifier: Apache-2.0
// What the check's tests share across their files: the bundled network copied and edited, the
// records of one type in JSON Lines output, and a data file of many gaps with what its JSON
// Lines must hold, for the file (check_test) and the pipe (check_posix_test) it is read from.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "convert/record_time.h"
#include "testing/run_capture.h"
#include "testing/temp_dir.h"

namespace check_testing {

using testing_support::read_file;
using testing_support::write_file;

inline const std::filesystem::path examples =
    std::filesystem::path(std::source_location::current().file_name())
        .parent_path()
        .parent_path()
        .parent_path() /
    "examples";

/// Copies the bundled network into `directory`.
inline void copy_examples(const std::filesystem::path& directory) {
  std::filesystem::create_directories(directory);
  // File by file: this compiler's std::filesystem on Windows refuses to copy a directory into
  // one that exists.
  for (const auto& entry : std::filesystem::directory_iterator(examples / "network")) {
    std::filesystem::copy(entry.path(), directory / entry.path().filename());
  }
}

/// Replaces the first `from` in the file `name` by `to`; fails the test when there is none.
inline void replace_in(const std::string& name, std::string_view from, std::string_view to) {
  std::string text = read_file(name);
  const std::size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from << " in " << name;
  text.replace(at, from.size(), to);
  write_file(name, text);
}

/// The lines of `jsonl` of records of `type`.
inline std::vector<std::string> records_of(const std::string& jsonl, std::string_view type) {
  std::vector<std::string> lines;
  const std::string head = "{\"type\":\"" + std::string(type) + "\"";
  for (std::size_t at = 0; at < jsonl.size();) {
    const std::size_t end = jsonl.find('\n', at);
    const std::string line = jsonl.substr(at, end - at);
    if (line.starts_with(head)) lines.push_back(line);
    at = end + 1;
  }
  return lines;
}

/// A data file of 600 gaps of 3 h, then 700 lines of the usual step of 1 h with an unreadable line
/// among them: more lines of the gap's step than a check keeps for showing.
inline std::string many_gaps_data() {
  std::string data = "h\n";
  std::int64_t hour = convert::day_time(2010, 1, 1);
  for (int i = 0; i < 1300; ++i) {
    const std::string t = convert::time_text(hour);  // YYYY-MM-DD HH
    data += t.substr(5, 2) + "/" + t.substr(8, 2) + "/" + t.substr(0, 4) + " " + t.substr(11) +
            " 1.0 5.0 180 8.0 0." + std::to_string(i % 7) + "\n";
    hour += i < 600 ? 3 : 1;
    if (i == 900) data += "x\n";
  }
  return data;
}

/// Expects the JSON Lines check of many_gaps_data(): every one of its 600 gaps, in the order of
/// the lines, and the summary.
inline void expect_every_gap(const testing_support::run_outcome& outcome) {
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.err, "");
  const std::vector<std::string> findings = records_of(outcome.out, "finding");
  std::size_t gap_count = 0;
  std::size_t last_line = 0;
  for (const std::string& g : findings) {
    const std::size_t at = g.find("\"line\":") + 7;
    const std::size_t line = std::stoul(g.substr(at));
    EXPECT_LE(last_line, line);  // in the order of the lines
    last_line = line;
    if (g.find("\"test\":\"gap\"") != std::string::npos) {
      ++gap_count;
      EXPECT_NE(g.find("\"step\":1,\"hours\":3,"), std::string::npos) << g;
    }
  }
  EXPECT_EQ(gap_count, 600u);
  const std::vector<std::string> summary = records_of(outcome.out, "summary");
  ASSERT_EQ(summary.size(), 1u);
  EXPECT_EQ(summary[0],
            "{\"type\":\"summary\",\"stations\":1,\"lines\":1300,\"problems\":1,"
            "\"findings\":" +
                std::to_string(findings.size()) + ",\"status\":2}");
}

}  // namespace check_testing
