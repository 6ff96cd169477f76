#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "textio/failure.h"
#include "textio/record_input.h"

namespace textio {

/// The console channel: standard output, open for the whole run.
inline constexpr int console = 6;

/// Bytes of output a channel collects before it writes them out: large enough that a write costs
/// far less than filling its block, small enough that the five series files' blocks stay in cache.
inline constexpr std::size_t output_block_size = 256 * 1024;

/// The numbered channels of a run: connections to files and to standard output.
/// Output goes through a block per channel; on a terminal the console writes record by record.
class channel_table {
 public:
  /// Standard output is `out_fd`; the console writes through it and never closes it.
  explicit channel_table(int out_fd = 1);
  ~channel_table();

  channel_table(const channel_table&) = delete;
  channel_table& operator=(const channel_table&) = delete;

  /// Connects free channel `at.channel` to the existing file `name` (trailing blanks removed),
  /// for reading. A refused open, a directory, or a file open on another channel fails at `at`.
  void open_read(const statement& at, std::string_view name);

  /// Creates `name` (trailing blanks removed), or empties it, and connects free channel
  /// `at.channel` to it for writing. A refused open fails at `at`.
  void open_write(const statement& at, std::string_view name);

  /// Writes out `channel`'s block and closes it; the channel is free afterwards, also when the
  /// write-out was refused, which stops the run (status 2).
  void close(int channel);

  /// Appends `chars` and the record end CR LF as one record on output `channel`.
  /// Output that the system refuses stops the run (status 2).
  void write_record(int channel, std::string_view chars) {
    if (char* const out = place_record(channel, chars.size())) {
      std::memcpy(out, chars.data(), chars.size());
      return;
    }
    write_record_slow(channel, chars);
  }

  /// Writes a record of `size` characters on output `channel` that `fill` builds in the span it is
  /// given, then CR LF: in place in the channel's block when there is room, so that the characters
  /// are stored once and never read back while their stores are still on their way.
  template <typename Fill>
  void write_record_built(int channel, std::size_t size, Fill&& fill) {
    if (char* const out = place_record(channel, size)) {
      fill(std::span<char>(out, size));
      return;
    }
    built_.resize(size);
    fill(std::span<char>(built_));
    write_record_slow(channel, built_);
  }

  /// A reused buffer in which a record can be built before `write_record`.
  std::string& scratch() { return scratch_; }

  /// The input of `channel`, open for reading.
  record_input& input(int channel);

  /// Stops the run at `at` with `message`, showing the file name of the statement's channel.
  [[noreturn]] void fail(const statement& at, std::string_view message) const;

  /// Stops the run at `at` when a read of its channel was refused (with the system's text) or
  /// `result` did not succeed ("End of file" for the end condition, the read's own message for
  /// the error condition, with the line of the file that the read stood on).
  void require(const statement& at, read_result result);

  /// Skips the rest of the current record of `at.channel` through its LF; "End of file" at `at`
  /// when the data end first.
  void skip_record(const statement& at);

  /// Makes `line` the next line of `at.channel`, at most `width` characters of it (see
  /// record_input::next_line); false at the end of the data. A refused read fails at `at`.
  [[nodiscard]] bool read_line(const statement& at, std::size_t width, std::string_view& line);

  /// The exit clean-up: closes every open channel and writes out the console's block, whatever
  /// fails. Returns a report line for each file whose output was refused. Never throws.
  std::vector<std::string> clean_up() noexcept;

 private:
  struct slot {
    bool open = false;
    bool writing = false;
    bool refused = false;  // output was refused and reported; the block is dropped
    int fd = -1;
    dev_t dev = 0;
    ino_t ino = 0;
    std::string name;
    std::unique_ptr<record_input> in;
    std::unique_ptr<char[]> block;
    std::size_t used = 0;
  };

  static constexpr std::size_t block_size = output_block_size;

  /// The place of a record of `size` characters in `channel`'s block, its CR LF already after it
  /// and counted; nullptr when the channel is not an open file or console block with room, and the
  /// record must take `write_record_slow`.
  char* place_record(int channel, std::size_t size) {
    if (static_cast<std::size_t>(channel) >= slots_.size()) return nullptr;
    slot& s = slots_[static_cast<std::size_t>(channel)];
    if (!s.open || !s.writing || s.refused || !s.block || block_size - s.used < size + 2) {
      return nullptr;
    }
    char* const out = s.block.get() + s.used;
    out[size] = '\r';
    out[size + 1] = '\n';
    s.used += size + 2;
    return out;
  }
  void write_record_slow(int channel, std::string_view chars);

  slot& at(int channel);
  const slot& at(int channel) const;
  /// Marks `s` open on `fd`, whose file has the identity in `info`.
  static void connect(slot& s, int fd, const struct stat& info, std::string name, bool writing);
  [[noreturn]] void fail_open(const statement& at, std::string_view name, int error_number) const;
  void check_not_open(const statement& at, dev_t dev, ino_t ino) const;
  /// Writes `size` bytes to the slot's descriptor; the error number, 0 on success.
  static int write_all(int fd, const char* bytes, std::size_t size);
  /// Writes out the slot's block; a refusal marks the slot and returns its report line.
  std::string flush(slot& s, int channel);
  /// `what` for the report line of refused output on `channel`.
  std::string describe(int channel) const;

  std::array<slot, 32> slots_;
  bool console_is_terminal_ = false;
  std::string scratch_;
  std::string built_;  // a record of write_record_built that goes the slow way
  std::string terminal_record_;
};

}  // namespace textio
