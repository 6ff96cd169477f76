// SPDX-License-Identifier: Apache-2.0
// The check's tests that need what only POSIX has: data files that are named pipes (mkfifo), and
// the README's shell gate run by sh.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>

#include "check_testing.h"
#include "testing/run_capture.h"
#include "testing/temp_dir.h"

namespace {

using check_testing::copy_examples;
using check_testing::examples;
using check_testing::replace_in;
using testing_support::convert_here;
using testing_support::read_file;
using testing_support::scoped_temp_dir;
using testing_support::write_file;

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

TEST(check, jsonl_gives_every_gap_of_a_pipe) {
  scoped_temp_dir dir;
  write_file("ZAD_Stations_v1.txt", "1\nh\nS1 s.txt 1 2 D -9999\n");
  ASSERT_EQ(::mkfifo("s.txt", 0600), 0);
  const std::string data = check_testing::many_gaps_data();
  std::thread writer([&data] { std::ofstream("s.txt", std::ios::binary) << data; });
  const auto outcome = convert_here({"--check", "--format=jsonl"});
  writer.join();
  check_testing::expect_every_gap(outcome);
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
