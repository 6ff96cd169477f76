// SPDX-License-Identifier: Apache-2.0
// The tests of the channel table that need what only POSIX has, each for its reason: /dev/full
// opened by name, a device that refuses every write (Windows has none); a named pipe (mkfifo); a
// pseudo-terminal; a descriptor replaced under the table (dup2) by a directory, whose reads are
// refused; a lowered limit of open descriptors (setrlimit); and the threads of the process held
// to one CPU (sched_setaffinity), counted in /proc/self/task.
#include "textio/channel.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "channel_testing.h"
#include "platform/cpus.h"
#include "testing/device_output.h"
#include "testing/expect_failure.h"
#include "testing/temp_dir.h"

namespace {

using channel_testing::source;
using testing_support::device_output;
using testing_support::expect_failure;
using testing_support::read_file;
using testing_support::scoped_temp_dir;
using testing_support::write_file;
using textio::channel_table;

TEST(channel, refused_output_stops_once_and_other_channels_are_written) {
  scoped_temp_dir dir;
  const device_output full("/dev/full");
  channel_table channels(full.fd);
  channels.open_write({27, 21, source}, "/dev/full");
  channels.open_write({32, 22, source}, "kept.txt");
  channels.write_record(textio::console, "prompt");
  channels.write_record(22, "kept");
  const std::string record(1000, 'r');
  expect_failure(
      [&] {
        for (int i = 0; i < 2000; ++i) channels.write_record(21, record);  // beyond one block
      },
      2, "Error: Cannot write file '/dev/full': No space left on device\n");
  const auto report = channels.clean_up();
  ASSERT_EQ(report.size(), 1u);
  EXPECT_EQ(report[0], "Error: Cannot write standard output: No space left on device");
  EXPECT_EQ(read_file("kept.txt"), "kept\r\n");
}

// The console comes last: when it shares a file with the report, the report comes first.
TEST(channel, clean_up_reports_the_files_before_the_console) {
  const device_output full("/dev/full");
  channel_table channels(full.fd);
  channels.open_write({32, 22, source}, "/dev/full");
  channels.write_record(textio::console, "prompt");
  channels.write_record(22, "held in the block");
  const auto report = channels.clean_up();
  ASSERT_EQ(report.size(), 2u);
  EXPECT_EQ(report[0], "Error: Cannot write file '/dev/full': No space left on device");
  EXPECT_EQ(report[1], "Error: Cannot write standard output: No space left on device");
}

TEST(channel, line_at_of_a_pipe_is_empty) {
  scoped_temp_dir dir;
  ASSERT_EQ(::mkfifo("fifo", 0600), 0);
  std::thread writer([] {
    const int fd = ::open("fifo", O_WRONLY | O_CLOEXEC);
    static_cast<void>(::write(fd, "head\nline\n", 10));
    ::close(fd);
  });
  const device_output out;
  channel_table channels(out.fd);
  channels.open_read({54, 11, source}, "fifo");
  std::string_view line;
  ASSERT_TRUE(channels.input(11).next_line(1000, line));
  EXPECT_EQ(channels.line_at(11, 0, 101), "");
  ASSERT_TRUE(channels.input(11).next_line(1000, line));
  EXPECT_EQ(line, "line");
  channels.close(11);
  writer.join();
}

TEST(channel, console_on_a_terminal_writes_each_record_at_once) {
  for (const bool writer : {false, true}) {
    SCOPED_TRACE(writer ? "with the writer thread" : "inline");
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    termios raw{};
    ASSERT_EQ(::tcgetattr(terminal, &raw), 0);
    ::cfmakeraw(&raw);  // no translation of LF on the way to the reader
    ASSERT_EQ(::tcsetattr(terminal, TCSANOW, &raw), 0);
    channel_table channels(terminal);
    if (writer) channels.start_writer(textio::writer_thread::always);
    channels.write_record(textio::console, " Processing");
    // Arrives before any clean-up; a console that held it back fails here instead of hanging.
    pollfd ready{master, POLLIN, 0};
    ASSERT_EQ(::poll(&ready, 1, 5000), 1);
    char bytes[64] = {};
    const ssize_t n = ::read(master, bytes, sizeof bytes);
    EXPECT_EQ(std::string(bytes, static_cast<std::size_t>(n > 0 ? n : 0)), " Processing\r\n");
    EXPECT_TRUE(channels.clean_up().empty());
    ::close(terminal);
    ::close(master);
  }
}

TEST(channel, a_refused_read_after_the_first_line_fails_at_the_line_read) {
  scoped_temp_dir dir;
  // More lines than the first read takes: the file's end is not yet seen when reads fail.
  std::string data = "header\n";
  while (data.size() <= textio::record_input::default_block_size)
    data += "1/15/2010 13 1.25 6.0 270 8.5\n";
  write_file("a.txt", data);
  const device_output out;
  channel_table channels(out.fd);
  // The data file gets the lowest free descriptor, the one this probe frees again.
  const int data_fd = ::open("/dev/null", O_RDONLY);
  ::close(data_fd);
  channels.open_read({54, 11, source}, "a.txt");
  channels.skip_record({55, 11, source});
  // From here on the descriptor reads a directory, which the system refuses.
  const int directory = ::open(".", O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(::dup2(directory, data_fd), data_fd);
  ::close(directory);
  std::string_view line;
  EXPECT_TRUE(channels.read_line({60, 11, source}, 1000, line));  // already in the block
  expect_failure(
      [&] {
        while (channels.read_line({60, 11, source}, 1000, line)) {
        }
      },
      2,
      "At line 60 of file SOURCE_1 (unit = 11, file = 'a.txt')\n"
      "Error: Is a directory\n");
}

/// The name of data file `index`: d0.txt, d1.txt, ...
std::string data_name(int index) {
  std::string name = "d";
  name += std::to_string(index);
  name += ".txt";
  return name;
}

/// The lowest descriptor that an open would get now.
int lowest_free_descriptor() {
  const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ::close(fd);
  return fd;
}

/// Lowers the limit of open descriptors to allow `spare` more than are open now, and restores
/// it on destruction.
class descriptor_limit {
 public:
  explicit descriptor_limit(int spare) {
    EXPECT_EQ(::getrlimit(RLIMIT_NOFILE, &saved_), 0);
    rlimit lowered = saved_;
    lowered.rlim_cur = static_cast<rlim_t>(lowest_free_descriptor() + spare);
    EXPECT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
  }
  ~descriptor_limit() { EXPECT_EQ(::setrlimit(RLIMIT_NOFILE, &saved_), 0); }
  descriptor_limit(const descriptor_limit&) = delete;
  descriptor_limit& operator=(const descriptor_limit&) = delete;

 private:
  rlimit saved_{};
};

// The writer closes the data files; an open that finds no free descriptor while it still holds
// some waits for it and tries again.
TEST(channel, data_files_closed_through_the_writer_leave_room_for_the_next) {
  scoped_temp_dir dir;
  constexpr int files = 100;
  for (int i = 0; i < files; ++i) write_file(data_name(i), std::to_string(i));
  const device_output console;
  const int free_before = lowest_free_descriptor();
  {
    channel_table channels(console.fd);
    channels.start_writer(textio::writer_thread::always);
    const descriptor_limit limit(2);  // the data file and one more
    for (int i = 0; i < files; ++i) {
      const std::string name = data_name(i);
      SCOPED_TRACE(name);
      channels.open_read({54, 11, source}, name);
      std::string_view line;
      ASSERT_TRUE(channels.read_line({60, 11, source}, 1000, line));
      EXPECT_EQ(line, std::to_string(i));
      channels.close(11);
    }
    channels.finish_writer();
  }
  EXPECT_EQ(lowest_free_descriptor(), free_before);
}

/// A record of a record set: its index and the state's number, in a field of 24 characters.
struct numbered {
  std::uint64_t number;
};

void build_numbered(const numbered& state, std::span<char* const> records, std::size_t size) {
  for (std::size_t index = 0; index < records.size(); ++index) {
    const std::string text = std::to_string(index) + ":" + std::to_string(state.number);
    std::fill(records[index], records[index] + size, '.');
    std::copy(text.begin(), text.end(), records[index]);
    std::copy_n("\r\n", 2, records[index] + size);
  }
}

/// The threads of this process.
std::size_t threads_now() {
  return static_cast<std::size_t>(
      std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                    std::filesystem::directory_iterator{}));
}

/// Holds every thread of this process, those it starts later included, to the first CPU it may
/// use, and lets them use all of them again at the end.
class one_cpu {
 public:
  one_cpu() {
    EXPECT_EQ(::sched_getaffinity(0, sizeof saved_, &saved_), 0);
    cpu_set_t first;
    CPU_ZERO(&first);
    for (std::size_t cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (CPU_ISSET(cpu, &saved_)) {
        CPU_SET(cpu, &first);
        break;
      }
    }
    set_all(first);
  }
  ~one_cpu() { set_all(saved_); }
  one_cpu(const one_cpu&) = delete;
  one_cpu& operator=(const one_cpu&) = delete;

 private:
  static void set_all(const cpu_set_t& cpus) {
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
      const auto tid = static_cast<pid_t>(std::stol(task.path().filename()));
      EXPECT_EQ(::sched_setaffinity(tid, sizeof cpus, &cpus), 0) << tid;
    }
  }
  cpu_set_t saved_{};
};

TEST(channel, a_writer_that_does_not_pay_hands_the_writes_back_mid_stream) {
  // Started while two CPUs were free, the writer then shares one with the converting thread
  // (as beside a busy process): the two take turns, the writer is finished and the records go
  // on inline, in order, none lost.
  if (platform::usable_cpus() < 2) GTEST_SKIP() << "needs two CPUs to start the writer";
  // The rule decides over samples of a quarter of a second and wants two low ones in a row: the
  // records go on until the writer is gone, then as many again inline.
  scoped_temp_dir dir;
  constexpr std::uint64_t batch = 10'000;  // 1 MB of records
  constexpr std::uint64_t most_sets = 20'000'000;
  std::uint64_t sets = 0;
  const device_output out;
  {
    channel_table channels(out.fd);
    for (int c = 21; c <= 25; ++c) channels.open_write({27, c}, "out" + std::to_string(c) + ".txt");
    const std::size_t threads_before = threads_now();
    channels.start_writer(textio::writer_thread::when_it_pays);
    // (A sanitizer may start a thread of its own with the first one.)
    const std::size_t threads_started = threads_now();
    ASSERT_GT(threads_started, threads_before);
    const one_cpu pinned;
    while (threads_now() != threads_started - 1) {
      ASSERT_LT(sets, most_sets) << "the writer was never finished";
      for (const std::uint64_t end = sets + batch; sets < end; ++sets) {
        channels.write_record_set<numbered, build_numbered>(21, 5, 18, numbered{sets});
      }
    }
    for (const std::uint64_t end = sets + batch; sets < end; ++sets) {
      channels.write_record_set<numbered, build_numbered>(21, 5, 18, numbered{sets});
    }
    for (int c = 21; c <= 25; ++c) channels.close(c);
  }
  for (int c = 21; c <= 25; ++c) {
    const std::string name = "out" + std::to_string(c) + ".txt";
    SCOPED_TRACE(name);
    const std::string bytes = read_file(name);
    ASSERT_EQ(bytes.size(), sets * 20);
    const std::size_t index = static_cast<std::size_t>(c - 21);
    for (const std::uint64_t n : {std::uint64_t{0}, sets / 3, sets - 1}) {
      std::string expected(18, '.');
      const std::string text = std::to_string(index) + ":" + std::to_string(n);
      expected.replace(0, text.size(), text);
      EXPECT_EQ(bytes.substr(n * 20, 20), expected + "\r\n");
    }
  }
}

}  // namespace
