// SPDX-License-Identifier: Apache-2.0
#pragma once

// The channel table of a run: the numbered channels that connect it to its files and to
// standard output, each open for reading (a record_input) or for writing (a record_output). It
// keeps two channels off one file, composes the reports that name a channel's file, and starts
// and finishes the writer thread that may take over the writes (write_behind.cpp).

#include <array>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "textio/failure.h"
#include "textio/free_form_writer.h"
#include "textio/record_input.h"
#include "textio/record_output.h"
#include "textio/record_set.h"

namespace textio {

class write_behind;

/// The console channel: standard output, open for the whole run.
inline constexpr int console = 6;

/// Whether the writes of a run go to a second thread (write_behind).
enum class writer_thread {
  when_it_pays,  ///< when the process may use two CPUs at once: on one, it only slows the run
  always,        ///< whenever one can be started
  never,
};

/// The numbered channels of a run: connections to files and to standard output. A channel open
/// for reading owns a record_input, one open for writing a record_output; the table knows the
/// files, keeps two channels off one file, and composes the reports that name them.
class channel_table {
 public:
  /// Standard output is `out_fd`; the console writes through it and never closes it.
  explicit channel_table(int out_fd = 1);
  ~channel_table();

  channel_table(const channel_table&) = delete;
  channel_table& operator=(const channel_table&) = delete;

  /// Connects free channel `at_statement.channel` to the existing file `name` (trailing blanks
  /// removed), for reading. A refused open, a directory, or a file open on another channel fails
  /// at `at_statement`.
  void open_read(const statement& at_statement, std::string_view name);

  /// Creates `name` (trailing blanks removed), or empties it, and connects free channel
  /// `at_statement.channel` to it for writing. A refused open fails at `at_statement`.
  void open_write(const statement& at_statement, std::string_view name);

  /// Writes out `channel`'s block and closes it; the channel is free afterwards, also when the
  /// write-out was refused, which stops the run (status 2). While a writer thread runs, it
  /// closes a channel open for reading, in order among the writes.
  void close(int channel);

  /// Up to `limit` bytes of the file open for reading on `channel` from byte `offset` on, ended
  /// before the first LF or CR: a line of it read again, as a data line ends. Empty when the file
  /// cannot be read there (a pipe); the channel reads on where it was.
  std::string line_at(int channel, std::uint64_t offset, std::size_t limit) const;

  /// Appends `chars` and the record end CR LF as one record on output `channel`.
  /// Output that the system refuses stops the run (status 2), here or at a later write while a
  /// writer thread runs.
  void write_record(int channel, std::string_view chars) {
    if (!writer_) return output(channel).write_record(chars);
    output(channel);  // a channel out of range fails here, not in the writer
    write_record_through_writer(channel, chars);
  }

  /// Writes `count` records (at most largest_record_set) of `record_size` characters, one on
  /// each channel from `first_channel` on; `Build(state, records, record_size)` writes record
  /// `i` and its CR LF from `state` alone at `records[i]`, all of them at once. It runs on the
  /// writer thread when one runs, on a copy of `state`.
  template <typename State, void (*Build)(const State&, std::span<char* const>, std::size_t)>
  void write_record_set(int first_channel, std::size_t count, std::size_t record_size,
                        const State& state) {
    static_assert(std::is_trivially_copyable_v<State> && alignof(State) <= 16 &&
                  sizeof(State) <= largest_record_set_state);
    output(first_channel + static_cast<int>(count) - 1);  // out of range fails here
    if (count > largest_record_set) too_many_records();
    if (writer_) {
      return write_record_set_through_writer(first_channel, count, record_size,
                                             &build_from_bytes<State, Build>, &state,
                                             sizeof(State));
    }
    slot* const first = &at(first_channel);
    textio::write_record_set(
        count, record_size, [first](std::size_t i) -> record_output& { return first[i].out; },
        [&](std::span<char* const> records) { Build(state, records, record_size); }, set_aside_);
  }

  /// From here on, a writer thread performs the writes of the outputs and the closes of the
  /// inputs (write_behind), when `when` asks for one and one can be started; otherwise they stay
  /// inline. Opening or closing an output, and opening a file that is not a regular file, wait
  /// for the writer first, so that they keep their place among the writes. When it is started
  /// because it pays, it is finished as soon as it is seen not to (write_behind::pays), and the
  /// writes go on inline.
  void start_writer(writer_thread when = writer_thread::when_it_pays);

  /// Ends the writer thread, if one runs, once it has written every record handed to it; a
  /// refusal it met stops the run here.
  void finish_writer();

  /// Writes the free-form record of `items` on output `channel` as one record.
  void write_free_form(int channel, std::initializer_list<out_item> items);

  /// The input of `channel`, open for reading.
  record_input& input(int channel) {
    slot& s = at(channel);
    if (!s.open || !s.in) not_reading();
    return *s.in;
  }

  /// The identity of the file open on `channel`, as the system reports it.
  using file_identity = platform::file_id;
  file_identity identity(int channel) const { return at(channel).id; }

  /// Stops the run at `at_statement` with `message`, showing the file name of its channel.
  [[noreturn]] void fail(const statement& at_statement, std::string_view message) const;

  /// Stops the run at `at_statement` when a read of its channel was refused (with the system's
  /// text) or `result` did not succeed ("End of file" for the end condition, the read's own
  /// message for the error condition, with the line of the file that the read stood on);
  /// returns otherwise.
  void stop_on_failure(const statement& at_statement, read_result result);

  /// Skips the rest of the current record of `at_statement.channel` through its LF; "End of
  /// file" at `at_statement` when the data end first.
  void skip_record(const statement& at_statement);

  /// Makes `line` the next line of `at_statement.channel`, at most `width` characters of it (see
  /// record_input::next_line); false at the end of the data. A refused read fails at
  /// `at_statement`.
  [[nodiscard]] bool read_line(const statement& at_statement, std::size_t width,
                               std::string_view& line) {
    // A refused read ends the lines that came complete before it; it stops the run at the first
    // line it cut off.
    const bool read = input(at_statement.channel).next_line(width, line);
    if (!read) stop_on_failure(at_statement, read_result{});
    return read;
  }

  /// The exit clean-up: closes every open channel and writes out the console's block, whatever
  /// fails. Returns a report line for each file whose output was refused. Never throws.
  std::vector<std::string> clean_up() noexcept;

 private:
  struct slot {
    bool open = false;
    int fd = -1;
    platform::file_id id;
    std::string name;
    std::unique_ptr<record_input> in;  // while open for reading
    // The reader of the last file read, kept with its block for the next open.
    std::unique_ptr<record_input> idle_in;
    record_output out;  // open while the channel is open for writing
  };

  slot& at(int channel) {
    const auto index = static_cast<std::size_t>(channel);  // a negative one wraps far above
    if (index >= slots_.size()) out_of_range();
    return slots_[index];
  }
  const slot& at(int channel) const { return const_cast<channel_table*>(this)->at(channel); }
  [[noreturn]] static void out_of_range();
  [[noreturn]] static void not_reading();
  [[noreturn]] static void too_many_records();
  /// The output of `channel`; out of range fails.
  record_output& output(int channel) { return at(channel).out; }
  /// Calls `hand_over` on the writer; when it stops the run, the writer is gone with it.
  template <typename Hand>
  void through_writer(Hand&& hand_over);
  /// write_record while the writer runs.
  void write_record_through_writer(int channel, std::string_view chars);
  /// write_record_set while the writer runs: hands the set over, and finishes the writer when it
  /// is seen not to pay.
  void write_record_set_through_writer(int first_channel, std::size_t count,
                                       std::size_t record_size, record_builder build,
                                       const void* state, std::size_t state_size);
  /// Waits until the writer, if one runs, has written every record handed to it.
  void drain_writer();
  /// `Build` on the `State` that the writer's copy of its bytes at `state` holds: a copy made
  /// with memcpy holds an object of such a type, 16-byte aligned in the ring.
  template <typename State, void (*Build)(const State&, std::span<char* const>, std::size_t)>
  static void build_from_bytes(const void* state, std::span<char* const> records,
                               std::size_t size) {
    Build(*std::launder(static_cast<const State*>(state)), records, size);
  }
  /// Marks `s` open on `fd`, whose file has the identity in `info`.
  static void connect(slot& s, int fd, const platform::file_info& info, std::string name);
  /// Marks `s` free, its descriptor closed or handed over.
  static void release(slot& s);
  [[noreturn]] void fail_open(const statement& at_statement, std::string_view name,
                              int error_number) const;
  void check_not_open(const statement& at_statement, const platform::file_id& id) const;

  std::array<slot, 32> slots_;
  std::array<record_output*, 32> outputs_{};  // the outputs of slots_, for the writer
  std::unique_ptr<write_behind> writer_;
  writer_thread writer_when_ = writer_thread::never;  // as start_writer was asked
  bool console_terminal_ = false;  // standard output is a terminal: each record shows at once
  std::string free_form_;          // the record of write_free_form, built afresh each time
  std::string set_aside_;          // a record set that does not fit its blocks
};

}  // namespace textio
