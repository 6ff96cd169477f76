// SPDX-License-Identifier: Apache-2.0
// The tests of the check that need what only POSIX has, each for its reason: a data file that is
// a named pipe (mkfifo), which cannot be read again; and the README's CI gate, a POSIX shell
// script whose exit status is read with the wait macros.
#include "convert/check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <source_location>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "convert/record_time.h"
#include "testing/run_capture.h"
#include "testing/temp_dir.h"

namespace {

using testing_support::convert_here;
using testing_support::read_file;
using testing_support::scoped_temp_dir;
using testing_support::write_file;

const std::filesystem::path examples =
    std::filesystem::path(std::source_location::current().file_name())
        .parent_path()
        .parent_path()
        .parent_path() /
    "examples";

/// Copies the bundled network into `directory`.
void copy_examples(const std::filesystem::path& directory) {
  std::filesystem::copy(examples / "network", directory, std::filesystem::copy_options::recursive);
}

/// Replaces the first `from` in the file `name` by `to`; fails the test when there is none.
void replace_in(const std::string& name, std::string_view from, std::string_view to) {
  std::string text = read_file(name);
  const std::size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from << " in " << name;
  text.replace(at, from.size(), to);
  write_file(name, text);
}

/// The lines of `jsonl` of records of `type`.
std::vector<std::string> records_of(const std::string& jsonl, std::string_view type) {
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

// A data file that is a pipe cannot be read again for a warning's text: the warning ends after
// its finding, as a problem line without a text does.
TEST(check, warnings_about_a_pipe_end_after_their_finding) {
  scoped_temp_dir dir;
  write_file("ZAD_Stations_v1.txt", "1\nstnid filename lon lat datum conv\nS1 p.txt 1 2 D -9999\n");
  ASSERT_EQ(::mkfifo("p.txt", 0600), 0);
  std::thread writer([] {
    std::ofstream pipe("p.txt", std::ios::binary);
    pipe << "h\n1/1/2010 0 25 5 180 8 0.1\nx\n";
  });
  const auto outcome = convert_here({"--check"});
  writer.join();
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.err,
            "zad2vorne: p.txt:3: Bad value during integer read: x\n"
            "zad2vorne: p.txt:2: warning: range hs 25.0000 outside 0.0000 to 20.0000\n");
}

// JSON Lines give every warning. A file with more lines of a gap's step than a check keeps is
// read again for the rest of them; one that cannot be read again (a pipe) keeps them all.
TEST(check, jsonl_gives_every_gap_of_a_file_read_again_or_a_pipe) {
  std::string data = "h\n";
  std::int64_t hour = convert::day_time(2010, 1, 1);
  for (int i = 0; i < 1300; ++i) {
    const std::string t = convert::time_text(hour);  // YYYY-MM-DD HH
    data += t.substr(5, 2) + "/" + t.substr(8, 2) + "/" + t.substr(0, 4) + " " + t.substr(11) +
            " 1.0 5.0 180 8.0 0." + std::to_string(i % 7) + "\n";
    hour += i < 600 ? 3 : 1;  // 600 gaps of 3 h, then the usual step of 1 h
    if (i == 900) data += "x\n";
  }
  for (const bool pipe : {false, true}) {
    SCOPED_TRACE(pipe ? "a pipe" : "a file");
    scoped_temp_dir dir;
    write_file("ZAD_Stations_v1.txt", "1\nh\nS1 s.txt 1 2 D -9999\n");
    std::thread writer;
    if (pipe) {
      ASSERT_EQ(::mkfifo("s.txt", 0600), 0);
      writer = std::thread([&data] { std::ofstream("s.txt", std::ios::binary) << data; });
    } else {
      write_file("s.txt", data);
    }
    const auto outcome = convert_here({"--check", "--format=jsonl"});
    if (writer.joinable()) writer.join();
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err, "");
    const std::vector<std::string> gaps = records_of(outcome.out, "finding");
    std::size_t gap_count = 0;
    std::size_t last_line = 0;
    for (const std::string& g : gaps) {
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
                  std::to_string(gaps.size()) + ",\"status\":2}");
  }
}

// The README's CI gate on JSON Lines, run as it stands there: it passes the bundled network and
// fails it once a peak period of 0 (a FAIL finding) is in it.
TEST(check, the_documented_jsonl_gate_fails_on_a_fail_finding) {
  const std::string readme = read_file(examples.parent_path() / "README.md");
  const std::string_view start = "```sh\nzad2vorne --check --format=jsonl";
  const std::size_t from = readme.find(start);
  ASSERT_NE(from, std::string::npos);
  const std::size_t begin = from + 6;
  const std::string gate = readme.substr(begin, readme.find('\n', begin) - begin);
  const char* binary = std::getenv("ZAD2VORNE_BINARY");
  ASSERT_NE(binary, nullptr);
  const std::string path = std::filesystem::path(binary).parent_path().string();
  for (const bool fail : {false, true}) {
    SCOPED_TRACE(fail ? "a peak period of 0" : "the bundled network");
    scoped_temp_dir dir;
    copy_examples(".");
    if (fail) {
      replace_in("csi 09 waves.txt", "1/14/2010 3 1.12 5.6 237 7.3 ",
                 "1/14/2010 3 1.12 5.6 237 0.0 ");
    }
    write_file("gate.sh", "PATH='" + path + "':$PATH\n" + gate + "\n");
    const int status = std::system("sh gate.sh >gate.out 2>&1");
    ASSERT_TRUE(WIFEXITED(status)) << read_file("gate.out");
    EXPECT_EQ(WEXITSTATUS(status), fail ? 1 : 0) << read_file("gate.out");
  }
}

}  // namespace
