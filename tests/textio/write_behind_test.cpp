// SPDX-License-Identifier: Apache-2.0
#include "textio/write_behind.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <functional>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "testing/expect_failure.h"
#include "testing/refusing_output.h"
#include "testing/temp_dir.h"
#include "textio/failure.h"
#include "textio/record_output.h"

namespace textio {
namespace {

using testing_support::expect_failure;
using testing_support::read_file;
using testing_support::refusal_text;
using testing_support::refusing_name;
using testing_support::scoped_temp_dir;

constexpr std::size_t channels = 4;

/// The report of the refusing output's refusal.
std::string refusal() {
  return "Error: Cannot write file '" + std::string(refusing_name) +
         "': " + std::string(refusal_text) + "\n";
}
constexpr std::size_t prefix_size = 42;
constexpr std::size_t field_width = 14;

/// Outputs on the files out0.txt .. out3.txt, or on a refusing output for the channels in `full`.
class outputs {
 public:
  explicit outputs(std::string_view tag, std::initializer_list<std::size_t> full = {}) {
    for (std::size_t i = 0; i < channels; ++i) {
      names_[i] = std::string(tag) + std::to_string(i) + ".txt";
      for (const std::size_t f : full) {
        if (f == i) names_[i] = refusing_name;
      }
      fds_[i] = names_[i] == refusing_name ? testing_support::open_refusing_output()
                                           : platform::open_for_writing(names_[i]);
      EXPECT_GE(fds_[i], 0) << names_[i];
      outputs_[i].open_file(fds_[i], names_[i]);
      table_[i] = &outputs_[i];
    }
  }
  ~outputs() {
    for (const int fd : fds_) static_cast<void>(platform::close(fd));
  }
  outputs(const outputs&) = delete;
  outputs& operator=(const outputs&) = delete;

  write_behind::output_table table() const { return table_; }
  record_output& operator[](std::size_t i) { return outputs_[i]; }
  /// Writes out every block, as the exit clean-up does, and returns the files' bytes.
  std::array<std::string, channels> written() {
    std::array<std::string, channels> bytes;
    for (std::size_t i = 0; i < channels; ++i) {
      static_cast<void>(outputs_[i].write_out());
      if (names_[i] != refusing_name) bytes[i] = read_file(names_[i]);
    }
    return bytes;
  }

 private:
  std::array<std::string, channels> names_;
  std::array<int, channels> fds_{};
  std::array<record_output, channels> outputs_;
  std::array<record_output*, channels> table_{};
};

/// The state of a record set: the prefix, then the three channels' fields.
struct set_state {
  std::array<char, prefix_size + 3 * field_width> chars;
};

/// Builds the records of the set at `state`: each the prefix, then its channel's field and CR LF.
void build_set_records(const void* state, std::span<char* const> records, std::size_t) {
  const set_state& set = *std::launder(static_cast<const set_state*>(state));
  for (std::size_t index = 0; index < records.size(); ++index) {
    std::copy_n(set.chars.begin(), prefix_size, records[index]);
    std::copy_n(set.chars.begin() + static_cast<std::ptrdiff_t>(prefix_size + index * field_width),
                field_width, records[index] + prefix_size);
    std::copy_n("\r\n", 2, records[index] + prefix_size + field_width);
  }
}

/// Where a script of records sends them: through the writer or straight into the outputs.
struct sink {
  std::function<void(int, std::string_view)> record;
  std::function<void(int, const set_state&)> set;  // records for channels 1..3
};

/// A script of `steps` writes that crosses the ring's end several times: record sets as the
/// series files take them, with records of every size between them, among them empty ones and
/// ones too large for the ring.
void write_script(const sink& to, int steps) {
  set_state set{};
  for (int step = 0; step < steps; ++step) {
    for (std::size_t i = 0; i < set.chars.size(); ++i) {
      set.chars[i] = static_cast<char>('a' + (static_cast<std::size_t>(step) * 7 + i) % 26);
    }
    to.set(1, set);
    if (step % 97 == 0) {
      const auto size = static_cast<std::size_t>(step) % 1500;
      to.record(0, std::string(size, static_cast<char>('A' + step % 26)));
    }
    if (step % 40'000 == 1) to.record(0, std::string(write_behind::largest_record + 1, 'L'));
    if (step % 5'000 == 2) to.record(0, "");
  }
}

sink inline_sink(outputs& out) {
  return {[&out](int channel, std::string_view chars) {
            out[static_cast<std::size_t>(channel)].write_record(chars);
          },
          [&out](int first, const set_state& set) {
            // Each record built on its own, with its CR LF, and written as a plain record.
            constexpr std::size_t size = prefix_size + field_width;
            std::array<std::string, 3> records;
            std::array<char*, 3> places;
            for (std::size_t i = 0; i < 3; ++i) {
              records[i].resize(size + 2);
              places[i] = records[i].data();
            }
            build_set_records(&set, places, size);
            for (std::size_t i = 0; i < 3; ++i) {
              out[static_cast<std::size_t>(first) + i].write_record({records[i].data(), size});
            }
          }};
}

sink writer_sink(write_behind& writer) {
  return {[&writer](int channel, std::string_view chars) { writer.record(channel, chars); },
          [&writer](int first, const set_state& set) {
            writer.record_set(first, 3, prefix_size + field_width, build_set_records, &set,
                              sizeof set);
          }};
}

/// The ring's positions are 32-bit counters: each test also starts them `before` bytes short of
/// their wrap-around to 0, so that the records, closes and refusals it moves cross it.
std::array<std::uint32_t, 2> first_positions(std::uint32_t before) { return {0, 0u - before}; }

TEST(write_behind, writes_the_bytes_that_inline_writes_give) {
  scoped_temp_dir dir;
  constexpr int steps = 120'000;  // about 16 MB: the ring goes round a dozen times

  outputs alone("inline");
  write_script(inline_sink(alone), steps);
  alone[0].write_record("after the drain");
  alone[0].write_record("through the writer again");
  const auto expected = alone.written();

  for (const std::uint32_t first : first_positions(3 << 20)) {
    SCOPED_TRACE(first);
    outputs behind("behind");
    const std::unique_ptr<write_behind> writer = write_behind::start(behind.table(), first);
    ASSERT_NE(writer, nullptr);
    write_script(writer_sink(*writer), steps);
    writer->drain();  // the outputs are the caller's now, and the writer can go on after it
    behind[0].write_record("after the drain");
    writer->record(0, "through the writer again");
    writer->finish();
    writer->finish();  // a second finish finds nothing to do

    const auto got = behind.written();
    for (std::size_t i = 0; i < channels; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(got[i].size(), expected[i].size());
      EXPECT_TRUE(got[i] == expected[i]);
    }
  }
}

TEST(write_behind, refusal_stops_at_the_byte_it_stops_at_inline_and_is_reported_once) {
  scoped_temp_dir dir;
  constexpr int steps = 50'000;  // channel 2's block fills, and is refused

  outputs alone("inline", {2});
  expect_failure([&] { write_script(inline_sink(alone), steps); }, status_stopped, refusal());
  const auto expected = alone.written();

  // About 600 KB of the ring are handed over before channel 2's block is refused.
  for (const std::uint32_t first : first_positions(256 << 10)) {
    SCOPED_TRACE(first);
    outputs behind("behind", {2});
    const std::unique_ptr<write_behind> writer = write_behind::start(behind.table(), first);
    ASSERT_NE(writer, nullptr);
    // The writer meets the refusal; the run stops at a later hand-over, or at the finish.
    expect_failure(
        [&] {
          write_script(writer_sink(*writer), steps);
          writer->finish();
        },
        status_stopped, refusal());
    writer->finish();  // the refusal was reported; nothing is left to report
    writer->drain();

    const auto got = behind.written();
    for (const std::size_t i : {std::size_t{0}, std::size_t{1}, std::size_t{3}}) {
      SCOPED_TRACE(i);
      EXPECT_EQ(got[i].size(), expected[i].size());
      EXPECT_TRUE(got[i] == expected[i]);
    }
  }
}

TEST(write_behind, stopping_without_finish_writes_what_was_handed_over) {
  scoped_temp_dir dir;
  outputs behind("behind");
  {
    const std::unique_ptr<write_behind> writer = write_behind::start(behind.table());
    ASSERT_NE(writer, nullptr);
    writer->record(3, "kept");
  }
  EXPECT_EQ(behind.written()[3], "kept\r\n");
}

/// Builds records of nothing but 'f', each with its CR LF.
void fill_record(const void*, std::span<char* const> records, std::size_t size) {
  for (char* const record : records) {
    std::fill(record, record + size, 'f');
    std::copy_n("\r\n", 2, record + size);
  }
}

/// `count` descriptors of the null device.
std::vector<int> open_descriptors(std::size_t count) {
  std::vector<int> fds(count);
  for (int& fd : fds) {
    fd = platform::open_null_device();
    EXPECT_GE(fd, 0);
  }
  return fds;
}

bool is_closed(int fd) {
  platform::file_info info;
  return platform::info_of(fd, info) == EBADF;
}

TEST(write_behind, handed_descriptors_are_closed_however_the_writer_ends) {
  struct end_row {
    std::string_view name;
    bool refused;  // the writer meets a refusal before the closes
    std::function<void(std::unique_ptr<write_behind>&)> end;
  };
  const end_row rows[] = {
      {"drain", false, [](std::unique_ptr<write_behind>& w) { w->drain(); }},
      {"finish", false, [](std::unique_ptr<write_behind>& w) { w->finish(); }},
      {"destructor", false, [](std::unique_ptr<write_behind>& w) { w.reset(); }},
      {"finish after a refusal", true,
       [](std::unique_ptr<write_behind>& w) {
         expect_failure([&] { w->finish(); }, status_stopped, refusal());
       }},
      {"destructor after a refusal", true, [](std::unique_ptr<write_behind>& w) { w.reset(); }},
  };
  for (const end_row& r : rows) {
    SCOPED_TRACE(r.name);
    scoped_temp_dir dir;
    outputs behind("behind", {2});
    std::unique_ptr<write_behind> writer = write_behind::start(behind.table());
    ASSERT_NE(writer, nullptr);
    writer->record(0, "before the closes");
    if (r.refused) {
      // Two records that together outgrow the block, in messages too few to be handed over
      // before the closes: the writer meets the refusal first and discards what follows.
      const char state = 0;
      for (int i = 0; i < 2; ++i) {
        writer->record_set(2, 1, output_block_size * 3 / 4, fill_record, &state, sizeof state);
      }
    }
    const std::vector<int> fds = open_descriptors(5);
    for (const int fd : fds) writer->close_file(fd);
    EXPECT_TRUE(writer->closes_pending());  // not yet handed over
    r.end(writer);
    for (const int fd : fds) EXPECT_TRUE(is_closed(fd)) << fd;
    if (writer) {
      EXPECT_FALSE(writer->closes_pending());
      writer->finish();
    }
    EXPECT_EQ(behind.written()[0], "before the closes\r\n");
  }
}

TEST(write_behind, at_most_a_bound_of_handed_descriptors_wait_to_be_closed) {
  // The closes alone fill no publication step: the writer would see none of them without the
  // bound's wait.
  const std::size_t bound = write_behind::most_pending_closes;
  // 16 bytes of the ring a close: the wrap comes after the first 64 of them.
  for (const std::uint32_t first : first_positions(1 << 10)) {
    SCOPED_TRACE(first);
    scoped_temp_dir dir;
    outputs behind("behind");
    const std::unique_ptr<write_behind> writer = write_behind::start(behind.table(), first);
    ASSERT_NE(writer, nullptr);
    const std::vector<int> fds = open_descriptors(3 * bound + 5);
    for (std::size_t i = 0; i < fds.size(); ++i) {
      writer->close_file(fds[i]);
      if (i >= bound) {
        EXPECT_TRUE(is_closed(fds[i - bound])) << i;
      }
    }
    writer->finish();
    for (const int fd : fds) EXPECT_TRUE(is_closed(fd)) << fd;
    // A writer that has stopped closes at once.
    const int late = open_descriptors(1)[0];
    writer->close_file(late);
    EXPECT_TRUE(is_closed(late));
  }
}

}  // namespace
}  // namespace textio
