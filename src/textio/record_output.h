// SPDX-License-Identifier: Apache-2.0
#pragma once

// The output of a channel: records gathered in a block and written out whole, a record built in
// place, and the writes that go on after short writes and wait while a descriptor is full.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "textio/record_set.h"

namespace textio {

/// Writes all of `bytes` to `fd`, going on after short writes and interruptions, and waiting
/// while a non-blocking descriptor is full; the error number of a refusal, 0 when all were
/// written.
int write_all(int fd, std::string_view bytes);

/// Writes all of `bytes` to standard output `fd` with `write_all`; a refusal stops the run
/// (status 2).
void write_standard_output(int fd, std::string_view bytes);

/// Bytes of output a channel collects before it writes them out: large enough that a write costs
/// far less than filling its block (the system's share of a write falls with its size up to a
/// few hundred KiB), small enough that a run's memory stays within a few mebibytes.
inline constexpr std::size_t output_block_size = 384 * 1024;

/// Bytes of standard output collected before it is written when it is no terminal: the console
/// of a run shows its progress, for which a smaller block serves.
inline constexpr std::size_t console_block_size = 256 * 1024;

/// The records of one output: each ended by CR LF and collected in a block that is written out
/// when the next record does not fit, at close and at clean-up; standard output on a terminal
/// writes each record at once instead. Output that the system refuses is reported once, and the
/// output takes no more records after it.
class record_output {
 public:
  /// A closed output: it takes no record until it is opened.
  record_output() = default;

  record_output(const record_output&) = delete;
  record_output& operator=(const record_output&) = delete;

  /// Obtains a block of `size` bytes unless the output has one of that size, which it keeps for
  /// every later open. A channel does this before it creates its file, so that a run that cannot
  /// get the memory creates or empties no file.
  void obtain_block(std::size_t size = output_block_size);

  /// Opens the output to the file `file_name` on the open descriptor `fd`, in blocks. The
  /// descriptor stays the caller's; the name is borrowed until `close` and names the file in the
  /// report of refused output.
  void open_file(int fd, std::string_view file_name);

  /// Opens the output to standard output `fd`: one write per record when it is a `terminal`, so
  /// that each line shows at once, in blocks otherwise.
  void open_console(int fd, bool terminal);

  /// True from an open to the following `close`.
  bool is_open() const { return fd_ >= 0; }

  /// Appends `chars` and the record end CR LF as one record.
  /// Output that the system refuses stops the run (status 2); a closed output is a logic error.
  void write_record(std::string_view chars) {
    if (char* const out = place_record(chars.size())) {
      std::memcpy(out, chars.data(), chars.size());
      return;
    }
    write_record_slow(chars);
  }

  /// Writes a record of `size` characters that `fill` builds in the span it is given, then CR LF:
  /// in place in the block when there is room, so that the characters are stored once and never
  /// read back while their stores are still on their way.
  template <typename Fill>
  void write_record_built(std::size_t size, Fill&& fill) {
    if (char* const out = place_record(size)) {
      fill(std::span<char>(out, size));
      return;
    }
    built_.resize(size);
    fill(std::span<char>(built_));
    write_record_slow(built_);
  }

  /// True when a record of `size` characters goes into the block at once: until the next
  /// write, `place_in_block` may place it there.
  bool has_room(std::size_t size) const { return room_ >= size + 2; }

  /// The place of a record of `size` characters in the block, its CR LF already after it; only
  /// where `has_room(size)` holds. The caller stores the characters there.
  char* place_in_block(std::size_t size) {
    char* const out = reserve_in_block(size);
    std::memcpy(out + size, "\r\n", 2);
    return out;
  }

  /// The place of a record of `size` characters and its CR LF in the block, which the caller
  /// stores there, both; only where `has_room(size)` holds.
  char* reserve_in_block(std::size_t size) {
    char* const out = next_;
    next_ += size + 2;
    room_ -= size + 2;
    return out;
  }

  /// Writes out what the block holds. Returns the report line of a refusal, empty when the
  /// bytes were written or the output was refused before (its refusal is reported once).
  std::string write_out();

  /// Marks the output refused with the system's `error_number`, dropping what its block holds.
  /// Returns the report line, empty when it was refused before.
  std::string refuse(int error_number);

  /// Closes the output without writing anything; the block is kept for the next open.
  void close();

 private:
  /// The place of a record of `size` characters in the block, its CR LF already after it and
  /// counted; nullptr when the record must take `write_record_slow`.
  char* place_record(std::size_t size) {
    if (!has_room(size)) return nullptr;
    return place_in_block(size);
  }
  void write_record_slow(std::string_view chars);
  /// Writes out the block as `write_out` does; to a file, with `whole_pages`, only up to the
  /// last multiple of `page_size` in the file, the rest kept at the block's start.
  std::string write_block(bool whole_pages);
  static constexpr std::uint64_t page_size = 4096;
  /// Opens the output to `fd`, in the block (which it must have) unless `per_record`.
  void start(int fd, bool per_record);

  std::unique_ptr<char[]> block_;
  std::size_t block_size_ = output_block_size;  // the bytes of block_: a file's or the console's
  char* next_ = nullptr;  // where the next record goes in the block; its start when empty
  // The bytes of the block that records may still fill: what follows `next_` while records go
  // into it, 0 while the output is closed, refused or writing per record, so that one
  // comparison sends every such record the slow way.
  std::size_t room_ = 0;
  std::uint64_t written_ = 0;  // the bytes written since the open
  int fd_ = -1;
  bool per_record_ = false;
  bool refused_ = false;
  bool console_ = false;
  std::string_view file_name_;
  std::string built_;  // a record of write_record_built that goes the slow way
  std::string terminal_record_;
};

/// Writes a record set of `count` records (at most largest_record_set) of `size` characters,
/// record `i` on `output_at(i)`, all built by `build(records)` at the places it is given, each
/// with its CR LF (record_builder): in place in the blocks when every record fits there, which is
/// nearly always, else in `aside` and from there one by one.
template <typename OutputAt, typename Build>
void write_record_set(std::size_t count, std::size_t size, OutputAt&& output_at, Build&& build,
                      std::string& aside) {
  std::array<char*, largest_record_set> places;
  bool room = true;
  for (std::size_t i = 0; i < count; ++i) room = room && output_at(i).has_room(size);
  if (room) {
    // Unrolled for the few records of a set: each output and place at a fixed offset.
#pragma GCC unroll 8
    for (std::size_t i = 0; i < count; ++i) places[i] = output_at(i).reserve_in_block(size);
    build(std::span<char* const>(places.data(), count));
    return;
  }
  aside.resize(count * (size + 2));
  for (std::size_t i = 0; i < count; ++i) places[i] = aside.data() + i * (size + 2);
  build(std::span<char* const>(places.data(), count));
  for (std::size_t i = 0; i < count; ++i) output_at(i).write_record({places[i], size});
}

}  // namespace textio
