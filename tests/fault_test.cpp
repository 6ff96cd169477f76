// SPDX-License-Identifier: Apache-2.0
// Whole runs that meet a refusing file system: output that cannot be written, data files that
// cannot be opened or read, and a station list that shares its file with a standard stream. Each
// ends with its report and status, and what was completed before the failure is on disk.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>

#include "testing/expected_output.h"
#include "testing/run_capture.h"
#include "testing/temp_dir.h"
#include "textio/channel.h"

namespace {

using testing_support::all_series;
using testing_support::convert_here;
using testing_support::file_exists;
using testing_support::headers;
using testing_support::jan_15_13h;
using testing_support::progress;
using testing_support::prompt;
using testing_support::read_file;
using testing_support::records;
using testing_support::run_binary;
using testing_support::run_outcome;
using testing_support::run_setup;
using testing_support::scoped_temp_dir;
using testing_support::series_file;
using testing_support::station_line;
using testing_support::stream_end;
using testing_support::write_file;

constexpr std::string_view data_file = "header\n1/15/2010 13 1.25 6.0 270 8.5 0.42\n";
constexpr std::size_t output_block = textio::output_block_size;

std::string record_line(const series_file& s) { return std::string(jan_15_13h) + s.value; }

/// The block of a station whose data file is `data_file`, with `lines` copies of its data line.
std::string block(const series_file& s, std::string_view stnid, std::size_t lines = 1) {
  std::string text = records({station_line(stnid)});
  for (std::size_t i = 0; i < lines; ++i) text += records({record_line(s)});
  return text;
}

/// The identifier of station `index` of `station_list`.
std::string station_id(int index) {
  std::string id = "S";
  id += std::to_string(index);
  return id;
}

/// A station list of `count` stations S1, S2, ... that all read `a.txt` with the datum offset
/// `conv`.
std::string station_list(int count, std::string_view conv = "0") {
  std::string list = std::to_string(count) + "\nstnid filename lon lat datum conv\n";
  for (int i = 1; i <= count; ++i) {
    list += station_id(i);
    list += " a.txt 1 2 D ";
    list += conv;
    list += '\n';
  }
  return list;
}

struct refused_series_case {
  std::size_t refused;      ///< the series file that is /dev/full, by channel order
  int stations;             ///< S1, S2, ..., all reading `data_file`
  std::string_view conv;    ///< the datum offset of every station
  std::string_view watlev;  ///< the value field of the water level's record lines
};

TEST(fault, refused_series_file_is_reported_and_the_other_four_are_whole) {
  const refused_series_case cases[] = {
      {0, 2, "0", "        0.4200"},
      {1, 2, "0", "        0.4200"},
      {2, 2, "0", "        0.4200"},
      {3, 2, "0", "        0.4200"},
      {4, 2, "0", "        0.4200"},
      // The other files are converted as ever: the water level is still shifted by the offset.
      {3, 1, "0.1", "        0.5200"},
  };
  for (const refused_series_case& c : cases) {
    const series_file& refused = all_series[c.refused];
    SCOPED_TRACE(refused.file + ", " + std::to_string(c.stations) + " stations, conv " +
                 std::string(c.conv));
    scoped_temp_dir dir;
    write_file("ZAD_Stations_v1.txt", station_list(c.stations, c.conv));
    write_file("a.txt", data_file);
    std::filesystem::create_symlink("/dev/full", refused.file);
    const auto outcome = convert_here();
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err,
              "Error: Cannot write file '" + refused.file + "': No space left on device\n");
    std::string out(prompt);
    for (int i = 1; i <= c.stations; ++i) out += progress(i, station_id(i));
    EXPECT_EQ(outcome.out, out);
    for (std::size_t f = 0; f < all_series.size(); ++f) {
      if (f == c.refused) continue;
      const series_file& s = all_series[f];
      SCOPED_TRACE(s.file);
      const std::string value(f == 4 ? c.watlev : std::string_view(s.value));
      std::string expected = headers(s);
      for (int i = 1; i <= c.stations; ++i) {
        expected += records({station_line(station_id(i)), std::string(jan_15_13h) + value});
      }
      EXPECT_EQ(read_file(s.file), expected);
    }
  }
}

TEST(fault, series_file_refused_when_its_block_fills_stops_the_run_at_that_line) {
  // More record lines than one output block holds (each takes 58 bytes): the refusal comes in
  // the middle of the data.
  constexpr std::size_t data_lines = output_block / 40;
  std::string data = "header\n";
  for (std::size_t i = 0; i < data_lines; ++i) data += "1/15/2010 13 1.25 6.0 270 8.5 0.42\n";
  for (const std::size_t refused : {std::size_t{0}, std::size_t{2}, std::size_t{4}}) {
    const series_file& r = all_series[refused];
    SCOPED_TRACE(r.file);
    scoped_temp_dir dir;
    write_file("ZAD_Stations_v1.txt", station_list(1));
    write_file("a.txt", data);
    std::filesystem::create_symlink("/dev/full", r.file);
    const auto outcome = convert_here();
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err, "Error: Cannot write file '" + r.file + "': No space left on device\n");
    EXPECT_EQ(outcome.out, std::string(prompt) + progress(1, "S1"));
    // The refused file's block took this many record lines; the next one needed a write.
    const std::size_t held =
        (output_block - headers(r).size() - records({station_line("S1")}).size()) /
        records({record_line(r)}).size();
    ASSERT_LT(held, data_lines);
    for (std::size_t i = 0; i < all_series.size(); ++i) {
      if (i == refused) continue;
      SCOPED_TRACE(all_series[i].file);
      // Files before the refused one received the record line of the stopping data line.
      const std::size_t lines = i < refused ? held + 1 : held;
      EXPECT_EQ(read_file(all_series[i].file),
                headers(all_series[i]) + block(all_series[i], "S1", lines));
    }
  }
}

/// Compares contents too large for a readable diff: names the sizes and the first differing byte.
::testing::AssertionResult same_bytes(const std::string& actual, const std::string& expected) {
  const auto [a, e] = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
  if (a == actual.end() && e == expected.end()) return ::testing::AssertionSuccess();
  const auto at = static_cast<std::size_t>(a - actual.begin());
  return ::testing::AssertionFailure()
         << actual.size() << " bytes instead of " << expected.size()
         << ", first difference at byte " << at << ":\n  "
         << ::testing::PrintToString(actual.substr(at, 80)) << "\ninstead of\n  "
         << ::testing::PrintToString(expected.substr(at, 80));
}

/// A series file after `count` stations named S that all read `data_file`.
std::string after_stations_s(const series_file& s, std::size_t count) {
  std::string expected = headers(s);
  for (std::size_t i = 0; i < count; ++i) expected += block(s, "S");
  return expected;
}

struct refusing_output_case {
  std::string_view name;
  run_outcome (*run)();  ///< runs the executable with standard output connected so
  std::string_view report;
};

TEST(fault, standard_output_that_cannot_take_the_console_block_stops_the_run) {
  // Progress lines of 40 characters: the block fills before the last station, and the stations
  // whose progress lines fitted are converted; the next one is not started. A pipe without
  // reader must not end the run by a signal, and a closed standard output must not lend its
  // descriptor to a series file.
  const refusing_output_case cases[] = {
      {"full disk", [] { return run_binary("/dev/full", "err.txt"); },
       "Error: Cannot write standard output: No space left on device\n"},
      {"pipe without reader",
       [] { return run_binary(run_setup{.out = stream_end::pipe_without_reader}); },
       "Error: Cannot write standard output: Broken pipe\n"},
      {"closed", [] { return run_binary(run_setup{.out = stream_end::closed}); },
       "Error: Cannot write standard output: Bad file descriptor\n"},
  };
  constexpr int stations = static_cast<int>(textio::console_block_size / 20);
  const std::size_t shown = (textio::console_block_size - prompt.size()) / progress(1, "S").size();
  ASSERT_LT(shown, std::size_t{stations});
  for (const refusing_output_case& c : cases) {
    SCOPED_TRACE(c.name);
    scoped_temp_dir dir;
    std::string list = std::to_string(stations) + "\nheader\n";
    for (int i = 0; i < stations; ++i) list += "S a.txt 1 2 D 0\n";
    write_file("ZAD_Stations_v1.txt", list);
    write_file("a.txt", data_file);
    const auto outcome = c.run();
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err, c.report);
    for (const series_file& s : all_series) {
      SCOPED_TRACE(s.file);
      EXPECT_TRUE(same_bytes(read_file(s.file), after_stations_s(s, shown)));
    }
  }
}

struct lost_stream_case {
  std::string_view name;
  run_setup setup;
  std::string_view second_data_file;  ///< read by station S2; b.txt is missing
  std::size_t converted;              ///< stations whose blocks are in the series files
  std::string_view err;               ///< standard error, when it is a file
};

TEST(fault, standard_stream_that_is_gone_leaves_the_series_files_to_the_run) {
  // The series files hold what the run completed and nothing else: a report that cannot be
  // written is lost, and a closed stream's descriptor never takes a series file.
  const lost_stream_case cases[] = {
      {"report into a pipe without reader",
       {.err = stream_end::pipe_without_reader},
       "b.txt",
       1,
       ""},
      {"report with standard error closed", {.err = stream_end::closed}, "b.txt", 1, ""},
      {"report with both streams closed",
       {.out = stream_end::closed, .err = stream_end::closed},
       "b.txt",
       1,
       ""},
      // Standard output is refused only when the clean-up writes out the console's block.
      {"standard output closed",
       {.out = stream_end::closed},
       "a.txt",
       2,
       "Error: Cannot write standard output: Bad file descriptor\n"},
  };
  for (const lost_stream_case& c : cases) {
    SCOPED_TRACE(c.name);
    scoped_temp_dir dir;
    write_file("ZAD_Stations_v1.txt",
               "2\nheader\nS1 a.txt 1 2 D 0\nS2 " + std::string(c.second_data_file) + " 1 2 D 0\n");
    write_file("a.txt", data_file);
    const auto outcome = run_binary(c.setup);
    EXPECT_EQ(outcome.status, 2);
    if (c.setup.out == stream_end::file) {
      EXPECT_EQ(outcome.out, std::string(prompt) + progress(1, "S1") + progress(2, "S2"));
    }
    EXPECT_EQ(outcome.err, c.err);
    for (const series_file& s : all_series) {
      SCOPED_TRACE(s.file);
      std::string expected = headers(s) + block(s, "S1");
      if (c.converted == 2) expected += block(s, "S2");
      EXPECT_EQ(read_file(s.file), expected);
    }
  }
}

TEST(fault, series_files_cut_by_the_file_size_limit_are_reported_and_hold_the_limit) {
  // A write across the limit is cut at the limit and the next one is refused: the first file
  // whose block fills stops the run, and the clean-up meets the limit in each of the others.
  // More record lines (58 bytes each) than a block holds.
  constexpr std::size_t data_lines = output_block / 40;
  constexpr std::size_t limit = 65536;
  std::string data = "header\n";
  for (std::size_t i = 0; i < data_lines; ++i) data += "1/15/2010 13 1.25 6.0 270 8.5 0.42\n";
  scoped_temp_dir dir;
  write_file("ZAD_Stations_v1.txt", station_list(1));
  write_file("a.txt", data);
  const auto outcome = run_binary(run_setup{.file_size_limit = limit});
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.out, std::string(prompt) + progress(1, "S1"));
  // The block with the fewest record lines fills first, the earliest channel on a tie.
  std::size_t first = 0;
  std::size_t fewest = output_block;
  for (std::size_t i = 0; i < all_series.size(); ++i) {
    const series_file& s = all_series[i];
    const std::size_t held =
        (output_block - headers(s).size() - records({station_line("S1")}).size()) /
        records({record_line(s)}).size();
    if (held < fewest) {
      fewest = held;
      first = i;
    }
  }
  const auto refused = [](const series_file& s) {
    return "Error: Cannot write file '" + s.file + "': File too large\n";
  };
  std::string report = refused(all_series[first]);
  for (std::size_t i = 0; i < all_series.size(); ++i) {
    if (i != first) report += refused(all_series[i]);
  }
  EXPECT_EQ(outcome.err, report);
  for (const series_file& s : all_series) {
    SCOPED_TRACE(s.file);
    EXPECT_TRUE(
        same_bytes(read_file(s.file), (headers(s) + block(s, "S1", data_lines)).substr(0, limit)));
  }
}

/// Binds a listening-free Unix socket at `name` in the current directory.
void make_socket(const char* name) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, name, sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
}

struct unreadable_case {
  std::string_view name;
  std::string_view station;  ///< the second station's record
  std::string_view report;
};

TEST(fault, data_file_that_cannot_be_opened_or_read_stops_after_the_stations_before) {
  const unreadable_case cases[] = {
      {"socket", "S2 sock 1 2 D 0\n",
       "At line 54 of file VORNE_ZAD_1 (unit = 11, file = '')\n"
       "Error: No such device or address\n"},
      {"symbolic link loop", "S2 loop 1 2 D 0\n",
       "At line 54 of file VORNE_ZAD_1 (unit = 11, file = '')\n"
       "Error: Too many levels of symbolic links\n"},
      {"file used as a directory", "S2 'a.txt/x' 1 2 D 0\n",
       "At line 54 of file VORNE_ZAD_1 (unit = 11, file = '')\n"
       "Error: Not a directory\n"},
      // The file that the first station read is gone when the second one names it.
      {"vanished behind a link", "S2 gone.txt 1 2 D 0\n",
       "At line 54 of file VORNE_ZAD_1 (unit = 11, file = '')\n"
       "Error: File 'gone.txt' does not exist\n"},
      {"blank name", "S2 '' 1 2 D 0\n",
       "At line 54 of file VORNE_ZAD_1 (unit = 11, file = '')\n"
       "Error: File '' does not exist\n"},
      // Opens, but every read of its first bytes is refused.
      {"refused read", "S2 '/proc/self/mem' 1 2 D 0\n",
       "At line 55 of file VORNE_ZAD_1 (unit = 11, file = '/proc/self/mem')\n"
       "Error: Input/output error\n"},
  };
  for (const unreadable_case& c : cases) {
    SCOPED_TRACE(c.name);
    scoped_temp_dir dir;
    make_socket("sock");
    std::filesystem::create_symlink("loop", "loop");
    write_file("old.txt", data_file);
    std::filesystem::create_symlink("old.txt", "gone.txt");
    std::filesystem::remove("old.txt");
    write_file("ZAD_Stations_v1.txt", std::string("2\nheader\nS1 a.txt 1 2 D 0\n") += c.station);
    write_file("a.txt", data_file);
    const auto outcome = convert_here();
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err, c.report);
    EXPECT_EQ(outcome.out, std::string(prompt) + progress(1, "S1") + progress(2, "S2"));
    for (const series_file& s : all_series) {
      SCOPED_TRACE(s.file);
      EXPECT_EQ(read_file(s.file), headers(s) + block(s, "S1"));
    }
  }
}

struct shared_stream_case {
  std::string_view name;
  std::string out_path;
  std::string err_path;
  std::string_view out;  ///< what the file of standard output holds after the run
  std::string_view err;  ///< what the file of standard error holds after the run
};

TEST(fault, station_list_that_is_a_standard_stream_is_empty_when_read) {
  constexpr std::string_view report =
      "At line 18 of file VORNE_ZAD_1 (unit = 20, file = 'ZAD_Stations_v1.txt')\n"
      "Error: End of file\n"
      "zad2vorne: ZAD_Stations_v1.txt:0: end of file\n";
  // Connecting the stream empties the list; the report or the prompt ends up in its place.
  const shared_stream_case cases[] = {
      {"standard error", "out.txt", "ZAD_Stations_v1.txt", prompt, report},
      {"standard output", "ZAD_Stations_v1.txt", "err.txt", prompt, report},
  };
  for (const shared_stream_case& c : cases) {
    SCOPED_TRACE(c.name);
    scoped_temp_dir dir;
    write_file("ZAD_Stations_v1.txt", station_list(1));
    write_file("a.txt", data_file);
    const auto outcome = run_binary(c.out_path, c.err_path);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.out, c.out);
    EXPECT_EQ(outcome.err, c.err);
    EXPECT_FALSE(file_exists("hs_ZAD_v1.VORNE"));
  }
}

TEST(fault, run_that_cannot_start_its_writer_thread_writes_the_same_files_inline) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer reserves more address space than the limit";
#endif
  const auto run = [](const run_setup& setup) {
    scoped_temp_dir dir;
    write_file("ZAD_Stations_v1.txt", station_list(3, "0.25"));
    std::string data = "header\n";
    for (int i = 0; i < 7000; ++i) data += "1/15/2010 13 1.25 6.0 270 8.5 -0.42\n";  // two blocks
    write_file("a.txt", data);
    auto outcome = run_binary(setup);
    std::string files;
    for (const series_file& s : all_series) files += read_file(s.file);
    return std::pair{outcome, files};
  };
  // A thread's stack of 1 GiB cannot be had within 256 MiB of address space; the run itself
  // needs a few MiB.
  const auto [inline_outcome, inline_files] =
      run(run_setup{.memory_limit = std::size_t{256} << 20, .stack_limit = std::size_t{1} << 30});
  const auto [threaded_outcome, threaded_files] = run(run_setup{});
  EXPECT_EQ(inline_outcome.status, 0);
  EXPECT_EQ(inline_outcome.err, "");
  EXPECT_EQ(inline_outcome.out, threaded_outcome.out);
  EXPECT_EQ(threaded_outcome.status, 0);
  EXPECT_EQ(inline_files.size(), threaded_files.size());
  EXPECT_TRUE(inline_files == threaded_files);
}

TEST(fault, data_file_that_is_a_pipe_is_opened_after_the_writes_before_it) {
  scoped_temp_dir dir;
  // Station 1's last data line is the record that no longer fits in the hs file's first block:
  // the block is written at that line, before station 2's data file, a pipe, is opened.
  const series_file& hs = all_series[0];
  const std::size_t first_records = headers(hs).size() + records({station_line("S1")}).size();
  const std::size_t record_size = records({record_line(hs)}).size();
  const std::size_t lines = (output_block - first_records) / record_size + 1;
  std::string data = "header\n";
  for (std::size_t i = 0; i < lines; ++i) data += data_file.substr(data_file.find('\n') + 1);
  write_file("a.txt", data);
  write_file("ZAD_Stations_v1.txt",
             "2\nstnid filename lon lat datum conv\nS1 a.txt 1 2 D 0\nS2 pipe 1 2 D 0\n");
  ASSERT_EQ(::mkfifo("pipe", 0600), 0);

  // The pipe's writer finds the run's reader the moment it opens the pipe, and looks then at
  // what the hs file holds.
  std::size_t hs_size_at_open = 0;
  std::thread feeder([&] {
    int fd = -1;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((fd = ::open("pipe", O_WRONLY | O_NONBLOCK)) < 0 && errno == ENXIO &&
           std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    struct stat info {};
    if (::stat(hs.file.c_str(), &info) == 0)
      hs_size_at_open = static_cast<std::size_t>(info.st_size);
    if (fd >= 0) {
      static_cast<void>(::write(fd, data_file.data(), data_file.size()));
      ::close(fd);
    }
  });
  const auto outcome = run_binary(run_setup{});
  feeder.join();
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.err, "");
  // The write ends at the last whole page of 4096 bytes; the rest follows with the next.
  EXPECT_EQ(hs_size_at_open, (first_records + (lines - 1) * record_size) / 4096 * 4096);
  EXPECT_EQ(read_file(hs.file), headers(hs) + block(hs, "S1", lines) + block(hs, "S2"));
}

TEST(fault, run_with_few_free_descriptors_writes_the_same_files) {
  // Five series files and a data file leave two descriptors free: the writer's closes of the
  // data files before must make room for the next one.
  constexpr int stations = 100;
  const auto run = [](const run_setup& setup) {
    scoped_temp_dir dir;
    std::string list = std::to_string(stations) + "\nstnid filename lon lat datum conv\n";
    for (int i = 1; i <= stations; ++i) {
      std::string name = "d";
      name += std::to_string(i);
      name += ".txt";
      write_file(name, data_file);
      list += station_id(i) + " " + name + " 1 2 D 0\n";
    }
    write_file("ZAD_Stations_v1.txt", list);
    auto outcome = run_binary(setup);
    std::string files;
    for (const series_file& s : all_series) files += read_file(s.file);
    return std::pair{outcome, files};
  };
  const auto [limited_outcome, limited_files] = run(run_setup{.open_files_limit = 3 + 8});
  const auto [outcome, files] = run(run_setup{});
  EXPECT_EQ(limited_outcome.status, 0);
  EXPECT_EQ(limited_outcome.err, "");
  EXPECT_EQ(limited_outcome.out, outcome.out);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_TRUE(same_bytes(limited_files, files));
}

}  // namespace
