// SPDX-License-Identifier: Apache-2.0
// Inputs of hostile sizes, converted by the built executable: a 100 MB line, 10 MB station-list
// values, the largest repeat count, 100,000 stations, 10 million data lines. Each must end in
// its normal outcome with bounded memory; the peak resident size is asserted, the time only
// reported (timings belong to the benchmarks).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>

#include "testing/expected_output.h"
#include "testing/run_capture.h"
#include "testing/temp_dir.h"

namespace {

using testing_support::all_series;
using testing_support::headers;
using testing_support::progress;
using testing_support::prompt;
using testing_support::read_file;
using testing_support::records;
using testing_support::scoped_temp_dir;
using testing_support::station_line;
using testing_support::write_file;

// The run holds one input block per open file, one output block per series file and the station
// table; 100,000 stations take 38 MB of table. The figure also counts the pages of this test
// process that the child shares until it starts the executable.
constexpr long peak_limit_kib = 64 * 1024;

constexpr std::string_view data_line = "1/15/2010 13 1.25 6.0 270 8.5 0.42";
const std::string hs_record = std::string(testing_support::jan_15_13h) + "        1.2500";

/// Streams a file out piece by piece, so that no input is held in memory whole.
class file_out {
 public:
  explicit file_out(const char* name) : file_(std::fopen(name, "wb")) {
    if (file_ == nullptr) ADD_FAILURE() << "cannot create " << name;
  }
  ~file_out() {
    if (file_ != nullptr && std::fclose(file_) != 0) ADD_FAILURE() << "cannot write a file";
  }
  file_out(const file_out&) = delete;
  file_out& operator=(const file_out&) = delete;

  file_out& put(std::string_view text) {
    if (file_ != nullptr) std::fwrite(text.data(), 1, text.size(), file_);
    return *this;
  }
  file_out& repeat(std::string_view text, std::size_t times) {
    for (std::size_t i = 0; i < times; ++i) put(text);
    return *this;
  }
  /// `count` copies of the byte `c`.
  file_out& fill(char c, std::size_t count) {
    const std::string chunk(64 * 1024, c);
    for (; count >= chunk.size(); count -= chunk.size()) put(chunk);
    return put(std::string_view(chunk).substr(0, count));
  }

 private:
  std::FILE* file_;
};

struct measured_run {
  int status = -1;
  std::string out;
  std::string err;
  long peak_kib = 0;
};

/// Runs the executable in the current directory, output to files, and measures its peak size.
measured_run run_measured(std::string_view what) {
  const char* binary = std::getenv("ZAD2VORNE_BINARY");
  if (binary == nullptr) {
    ADD_FAILURE() << "ZAD2VORNE_BINARY is not set";
    return {};
  }
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child == 0) {
    const int out = ::open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(127);
    ::execl(binary, binary, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int wait_status = 0;
  rusage usage{};
  ::wait4(child, &wait_status, 0, &usage);
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
  measured_run run;
  run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  run.out = read_file("out.txt");
  run.err = read_file("err.txt");
  run.peak_kib = usage.ru_maxrss;
  std::printf("[ hostile  ] %.*s: %.2f s, peak resident %ld KiB\n", static_cast<int>(what.size()),
              what.data(), seconds.count(), run.peak_kib);
  EXPECT_LT(run.peak_kib, peak_limit_kib) << what;
  return run;
}

std::string_view tail(std::string_view text, std::size_t size) {
  return text.substr(text.size() - std::min(size, text.size()));
}

class hostile : public ::testing::Test {
 protected:
  void SetUp() override {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "sizes for the optimised build; the sanitizers multiply time and memory";
#endif
  }
  scoped_temp_dir dir_;
};

TEST_F(hostile, lines_of_100_mb_keep_their_first_1000_characters) {
  write_file("ZAD_Stations_v1.txt", "1\nheader\nS1 d.txt 1 2 D 0\n");
  {
    file_out data("d.txt");
    data.fill('h', 100'000'000).put("\n");
    data.put(data_line).fill(' ', 1000 - data_line.size()).fill('x', 100'000'000).put("\n");
    data.put(data_line).put("\n");
  }
  const measured_run run = run_measured("100 MB first line and 100 MB data line");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(read_file("hs_ZAD_v1.VORNE"),
            headers(all_series[0]) + records({station_line("S1"), hs_record, hs_record}));
}

TEST_F(hostile, station_list_values_of_10_mb_are_cut_to_their_columns) {
  constexpr std::size_t size = 10'000'000;
  {
    file_out list("ZAD_Stations_v1.txt");
    list.fill('0', size).put("2\nheader\n");  // the count, after 10 MB of leading zeros
    // Unquoted identifier; longitude of 10 MB of digits; latitude of 10 MB of zero decimals.
    list.fill('a', size).put(" d.txt 1").fill('0', size).put(" 0.").fill('0', size).put("1 ");
    list.put("'").repeat("b ", size / 2).put("' 0\n");  // quoted datum with blanks in it
    // Quoted identifier with blanks in it; the same large values in the other columns.
    list.put("'").repeat("c ", size / 2).put("' d.txt 2 1").fill('0', size).put(" D 0\n");
  }
  write_file("d.txt", std::string("header\n") + std::string(data_line) + "\n");
  const measured_run run = run_measured("station list with six values of 10 MB");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  std::string c_text;
  for (int i = 0; i < 60; ++i) c_text += "c ";
  c_text.pop_back();  // trailing blanks are not part of the identifier
  const std::string a_text(120, 'a');
  EXPECT_EQ(run.out, std::string(prompt) + progress(1, a_text) + progress(2, c_text));
  // Station lines: identifier, latitude, longitude; 10 MB of digits make an infinity or a zero.
  const std::string zero = "  0.0000000000000000     ";
  const std::string two = "  2.0000000000000000     ";
  const std::string infinity = std::string(16, ' ') + "+Infinity";
  EXPECT_EQ(read_file("hs_ZAD_v1.VORNE"),
            headers(all_series[0]) +
                records({std::string(" ") + a_text + " " + zero + " " + infinity, hs_record,
                         std::string(" ") + c_text + " " + infinity + " " + two, hs_record}));
}

struct repeat_case {
  std::string_view name;
  std::string_view station_list;
  std::string_view data;
  int status;
  std::string_view err;
};

TEST_F(hostile, repeat_counts_up_to_200000000_cost_nothing) {
  const repeat_case cases[] = {
      {"count and data line", "200000000*1\nheader\nS1 d.txt 1 2 D 0\n",
       "header\n1/15/2010 13 1.25 6.0 270 200000000*8.5\n", 0, ""},
      {"station record", "1\nheader\nS1 d.txt 200000000*1.5 D 0\n", "", 2,
       "At line 23 of file VORNE_ZAD_1 (unit = 20, file = 'ZAD_Stations_v1.txt')\n"
       "Error: Read type REAL where CHARACTER was expected for item 5\n"
       "zad2vorne: ZAD_Stations_v1.txt:3: S1 d.txt 200000000*1.5 D 0\n"},
      {"one above the limit", "200000001*1\nheader\n", "", 2,
       "At line 18 of file VORNE_ZAD_1 (unit = 20, file = 'ZAD_Stations_v1.txt')\n"
       "Error: Repeat count overflow in item 1 of list input\n"
       "zad2vorne: ZAD_Stations_v1.txt:1: 200000001*1\n"},
  };
  for (const repeat_case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file("ZAD_Stations_v1.txt", c.station_list);
    write_file("d.txt", c.data);
    const measured_run run = run_measured(c.name);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.err);
  }
  // The repeated 8.5 gave both the peak period and the water level.
  EXPECT_EQ(tail(read_file("watlev_ZAD_v1.VORNE"), 16), "        8.5000\r\n");
}

TEST_F(hostile, hundred_thousand_stations_share_one_data_file) {
  constexpr int stations = 100'000;
  {
    file_out list("ZAD_Stations_v1.txt");
    list.put(std::to_string(stations)).put("\nheader\n").repeat("S d.txt 1 2 D 0\n", stations);
  }
  write_file("d.txt", std::string("header\n") + std::string(data_line) + "\n");
  const measured_run run = run_measured("100,000 stations");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out.size(), prompt.size() + stations * progress(1, "S").size());
  const std::string last = progress(stations, "S");
  EXPECT_EQ(tail(run.out, last.size()), last);
  const std::string station = records({station_line("S"), hs_record});
  const std::string hs = read_file("hs_ZAD_v1.VORNE");
  EXPECT_EQ(hs.size(), headers(all_series[0]).size() + stations * station.size());
  EXPECT_EQ(tail(hs, station.size()), station);
}

// The value of a record line whose five values are all 1 (it has no water level).
const std::array<std::string, 5> series_values = {
    "        1.0000", "             1", "        1.0000", "        1.0000", "     -999.0000"};

/// The five series files as pipes whose bytes are counted and dropped: gigabytes of record lines
/// cost neither disk nor time. The last bytes of each are kept.
class counted_series {
 public:
  counted_series() {
    for (std::size_t i = 0; i < all_series.size(); ++i) {
      EXPECT_EQ(::mkfifo(all_series[i].file.c_str(), 0600), 0);
      // Opened for reading and writing, the pipe neither blocks the run's open nor ends early.
      fds_[i].fd = ::open(all_series[i].file.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
      fds_[i].events = POLLIN;
      EXPECT_GE(fds_[i].fd, 0);
    }
    reader_ = std::thread([this] { drain(); });
  }
  ~counted_series() {
    if (reader_.joinable()) finish();
    for (const pollfd& p : fds_) ::close(p.fd);
    for (const auto& s : all_series) ::unlink(s.file.c_str());
  }
  counted_series(const counted_series&) = delete;
  counted_series& operator=(const counted_series&) = delete;

  /// Reads what is left after the run ended.
  void finish() {
    done_ = true;
    reader_.join();
  }
  std::size_t size(std::size_t i) const { return sizes_[i]; }
  const std::string& last_bytes(std::size_t i) const { return tails_[i]; }

 private:
  void drain() {
    std::string buffer(64 * 1024, '\0');
    for (;;) {
      const bool last_round = done_;
      const int ready = ::poll(fds_.data(), fds_.size(), 20);
      if (ready <= 0 && last_round) return;
      for (std::size_t i = 0; i < fds_.size(); ++i) {
        if ((fds_[i].revents & POLLIN) == 0) continue;
        const ssize_t n = ::read(fds_[i].fd, buffer.data(), buffer.size());
        if (n <= 0) continue;
        const auto count = static_cast<std::size_t>(n);
        sizes_[i] += count;
        tails_[i].append(buffer.data(), count);
        if (tails_[i].size() > kept) tails_[i].erase(0, tails_[i].size() - kept);
      }
    }
  }

  static constexpr std::size_t kept = 64;

  std::array<pollfd, 5> fds_{};
  std::array<std::size_t, 5> sizes_{};
  std::array<std::string, 5> tails_;
  std::atomic<bool> done_ = false;
  std::thread reader_;
};

struct many_lines_case {
  std::string_view name;
  std::string_view line;
  std::size_t records;  ///< record lines that each series file receives
  std::string_view err;
};

TEST_F(hostile, ten_million_data_lines_stream_through) {
  constexpr std::size_t lines = 10'000'000;
  const many_lines_case cases[] = {
      {"10 million converted lines", "1/1/2010 1 1 1 1 1\n", lines, ""},
      {"10 million lines that are no data", "x\n", 0,
       "At line 66 of file VORNE_ZAD_1\nError: Bad value during integer read\n"
       "zad2vorne: d.txt:2: x\n"},
  };
  const std::string station = records({station_line("S1")});
  constexpr std::string_view date = "   2010      1      1      1      0      0";
  for (const many_lines_case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file("ZAD_Stations_v1.txt", "1\nheader\nS1 d.txt 1 2 D 0\n");
    {
      file_out data("d.txt");
      data.put("header\n").repeat(c.line, lines);
    }
    counted_series series;
    const measured_run run = run_measured(c.name);
    series.finish();
    EXPECT_EQ(run.status, c.records == 0 ? 2 : 0);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, std::string(prompt) + progress(1, "S1"));
    for (std::size_t i = 0; i < all_series.size(); ++i) {
      SCOPED_TRACE(all_series[i].file);
      const std::string expected_end =
          c.records == 0 ? std::string(station) : std::string(date) + series_values[i] + "\r\n";
      EXPECT_EQ(series.size(i), headers(all_series[i]).size() + station.size() + c.records * 58);
      EXPECT_EQ(tail(series.last_bytes(i), expected_end.size()), expected_end);
    }
  }
}

}  // namespace
