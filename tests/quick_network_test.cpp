// SPDX-License-Identifier: Apache-2.0
// The benchmark's quick network (bench/generate_network, 12 stations x 250 lines, seed 1),
// converted by the executable and compared line by line with the expected files in golden/quick.
// The network carries the irregular shapes of a real archive: five-value lines, -999 values, HHMM
// hours, LF and CR LF files, a trailing empty line, quoted file names with blanks, conv -9999. The
// expected series files were written when every value still went through the full free-form
// reader; bench/run_bench.py --quick compares with them too.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "testing/expected_output.h"
#include "testing/run_capture.h"
#include "testing/temp_dir.h"

namespace {

using testing_support::all_series;
using testing_support::convert_here;
using testing_support::read_file;
using testing_support::run_binary;
using testing_support::scoped_temp_dir;
using testing_support::series_file;

// The shape and seed of the quick network; QUICK_SHAPE in bench/run_bench.py is the same.
constexpr std::string_view stations = "12";
constexpr std::string_view lines_per_station = "250";
constexpr std::string_view seed = "1";

const std::filesystem::path golden =
    std::filesystem::path(std::source_location::current().file_name()).parent_path() / "golden" /
    "quick";

/// Runs the network generator into the current directory; its exit status, -1 when it did not
/// end normally.
int generate_network() {
  std::vector<std::string> args = {ZAD2VORNE_GENERATOR, ".", std::string(stations),
                                   std::string(lines_per_station), std::string(seed)};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int wait_status = 0;
  if (child < 0 || ::waitpid(child, &wait_status, 0) != child) return -1;
  return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
}

/// The line of `text` that starts at `at`, with its line end; empty at the end of `text`.
std::string_view line_at(std::string_view text, std::size_t at) {
  if (at >= text.size()) return {};
  const std::size_t end = text.find('\n', at);
  return text.substr(at, end == std::string_view::npos ? std::string_view::npos : end + 1 - at);
}

/// Equal contents, or the first line that differs: the file's name, the line's number, and the
/// expected and the actual line with their line ends.
::testing::AssertionResult same_lines(std::string_view name, std::string_view actual,
                                      std::string_view expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  std::size_t at_actual = 0;
  std::size_t at_expected = 0;
  for (std::size_t number = 1;; ++number) {
    const std::string_view a = line_at(actual, at_actual);
    const std::string_view e = line_at(expected, at_expected);
    if (a.empty() && e.empty()) return ::testing::AssertionFailure() << name << " differs";
    if (a != e) {
      const auto shown = [](std::string_view line) {
        return line.empty() ? std::string("(end of file)")
                            : ::testing::PrintToString(std::string(line));
      };
      return ::testing::AssertionFailure()
             << name << ":" << number << " differs (" << actual.size() << " bytes instead of "
             << expected.size() << ")\n  expected: " << shown(e) << "\n  actual:   " << shown(a);
    }
    at_actual += a.size();
    at_expected += e.size();
  }
}

TEST(quick_network, converts_to_the_expected_series_files) {
  scoped_temp_dir dir;
  ASSERT_EQ(generate_network(), 0) << "generator " << ZAD2VORNE_GENERATOR;
  const auto outcome = run_binary("out.txt", "err.txt");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.err, "");
  EXPECT_TRUE(same_lines("console", outcome.out, read_file(golden / "console.txt")));
  for (const series_file& s : all_series) {
    EXPECT_TRUE(same_lines(s.file, read_file(s.file), read_file(golden / s.file)));
  }
}

TEST(quick_network, converts_alike_with_and_without_the_writer_thread) {
  // The executable decides from the CPUs it may use; both ways give the same bytes.
  for (const auto writer : {textio::writer_thread::always, textio::writer_thread::never}) {
    SCOPED_TRACE(writer == textio::writer_thread::always ? "thread" : "inline");
    scoped_temp_dir dir;
    ASSERT_EQ(generate_network(), 0) << "generator " << ZAD2VORNE_GENERATOR;
    const auto outcome = convert_here({}, writer);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "");
    EXPECT_TRUE(same_lines("console", outcome.out, read_file(golden / "console.txt")));
    for (const series_file& s : all_series) {
      EXPECT_TRUE(same_lines(s.file, read_file(s.file), read_file(golden / s.file)));
    }
  }
}

}  // namespace
