// SPDX-License-Identifier: Apache-2.0
#pragma once

// The input of a channel: the records of a file read in large blocks, or of one in-memory
// record, taken character by character by the free-form reads and line by line by the line
// reads, with the record ends LF and CR LF.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace textio {

/// The records of one source: a file read in large blocks, or one in-memory record.
/// Free-form reads take it character by character with line ends; line reads take whole lines.
class record_input {
 public:
  /// A line end: LF, CR LF, the end of an in-memory record, or the first time a file's data end.
  static constexpr int line_end = 256;
  /// Past the final line end: nothing is left.
  static constexpr int end_of_data = 257;

  /// The block that a file is read in unless its reader asks for another.
  static constexpr std::size_t default_block_size = 256 * 1024;
  /// The smallest block: a CR is told from a CR LF only with the byte after it in view.
  static constexpr std::size_t min_block_size = 2;

  /// Reads the open descriptor `fd` in blocks of `block_size` bytes (at least `min_block_size`);
  /// the descriptor stays the caller's.
  explicit record_input(int fd, std::size_t block_size = default_block_size);
  /// Tells that the descriptor is a regular file of `size` bytes: once that many are read by a
  /// read that returned fewer than it asked for, no further read is made to learn that the file
  /// ends. (A file that grows meanwhile grew after its end was seen; one of another size, as a
  /// file replaced after its size was taken, or one that reported no size, as some system files
  /// do, is read to its end.)
  void expect_size(std::uint64_t size) { expected_size_ = size; }
  /// One in-memory record holding `record`; the bytes are borrowed and must outlive this.
  explicit record_input(std::string_view record);

  record_input(const record_input&) = delete;
  record_input& operator=(const record_input&) = delete;

  /// Starts the reader again on the open descriptor `fd`, as `record_input(fd, block_size)`
  /// would, in the block it has when that is as large, else in a new one.
  void restart(int fd, std::size_t block_size);

  /// The current character (a byte value), `line_end` or `end_of_data`, not yet taken.
  /// A CR directly followed by LF is part of the line end; any other CR is a character.
  int peek() {
    if (pos_ + 1 < len_) {
      const auto c = static_cast<unsigned char>(data_[pos_]);
      if (c != '\n' && c != '\r') {
        width_ = 1;
        return c;
      }
    }
    return peek_slow();
  }

  /// Takes the character that the last `peek` returned.
  void take() {
    if (width_ != 0) {
      pos_ += width_;
      if (data_[pos_ - 1] == '\n') begin_line();  // only a line end ends in LF
    } else if (!at_end_) {
      at_end_ = true;
    }
  }

  /// The bytes in view from the current character on, to the end of the block, as they stand:
  /// a line end among them is its LF or CR LF. Empty once the block is used up.
  std::string_view in_view() const { return {data_ + pos_, len_ - pos_}; }

  /// Takes the first `count` bytes of `in_view()`, among which there is no LF.
  void take_in_view(std::size_t count) { pos_ += count; }

  /// Skips the rest of the record through the next LF. False when the data end first;
  /// the source is then at its end. An in-memory record's skip ends at its end, with true.
  bool skip_record();

  /// Makes `line` the next line (ended by LF, CR LF or a lone CR), at most `width` characters of
  /// it: a view that stays valid until the next read. A longer line gives its start and loses the
  /// rest through the next LF. False when no character is left, or when a refused read leaves
  /// only a part of a line; `line` unchanged.
  [[nodiscard]] bool next_line(std::size_t width, std::string_view& line);

  /// Reads the next line (ended by LF, CR LF or a lone CR) into `line`, padded with blanks, and
  /// sets `used` to the count of its characters that were copied. A longer line gives its start
  /// and loses the rest through the next LF. False when no character is left; `line` unchanged.
  [[nodiscard]] bool read_line(std::span<char> line, std::size_t& used);

  /// True once a free-form read has taken the final line end (the end-of-file state).
  bool at_end() const { return at_end_; }

  /// The error number of a refused read, 0 when none. A refused read ends the data.
  int error() const { return error_; }

  /// The offset in the file of the next byte to be read: where the next line starts, once a
  /// line is read or skipped whole. Counts a file's bytes; means nothing for an in-memory record.
  std::uint64_t offset() const { return read_total_ - len_ + pos_; }

  /// The number of the line the reader stands on, counted from 1.
  std::size_t line_number() const { return line_ends_ + 1; }

  /// The number of the last line, once the data have ended: 0 when there were no characters.
  std::size_t last_line() const {
    const bool has_characters = !line_head_.empty() || line_start_ < len_;
    return line_ends_ + (has_characters ? 1 : 0);
  }

  /// Up to `limit` characters of the line the reader stands on, without its line end (at most
  /// `line_head_kept` of them when a refill moved the line's start out of the block). The
  /// reader may be left further on in that line.
  std::string current_line(std::size_t limit);

  /// Characters of a line's start kept when a refill moves them out of the block.
  static constexpr std::size_t line_head_kept = 128;

 private:
  int peek_slow();
  /// The reader has just taken a line end: the next line begins at `pos_`.
  void begin_line() {
    ++line_ends_;
    line_start_ = pos_;
    line_head_.clear();
  }
  /// Moves past the next LF; false when the data end first.
  bool skip_through_lf();
  /// Keeps the unread bytes and reads more after them; false when nothing more came.
  bool refill();
  /// `next_line` for any line, its refills, long lines and the data's end included.
  bool next_line_in_full(std::size_t width, std::string_view& line);
  /// The `next_line` of a block too small to hold the line and its line end: the line is gathered
  /// in `long_line_` across refills.
  bool gather_line(std::size_t width, std::string_view& line);

  /// The reader of `fd` in `block` of `block_size` bytes.
  record_input(int fd, std::unique_ptr<char[]> block, std::size_t block_size);
  record_input(record_input&&) = default;
  record_input& operator=(record_input&&) = default;

  std::size_t block_size_ = 0;
  std::unique_ptr<char[]> block_;
  std::string long_line_;  // a line, or the start of a longer one, kept past a refill
  const char* data_ = nullptr;
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  std::size_t line_ends_ = 0;   // line ends taken
  std::size_t line_start_ = 0;  // where the current line begins in the block, at most pos_
  std::string line_head_;       // the current line's start that a refill moved out of the block
  int fd_ = -1;
  int error_ = 0;
  std::uint64_t read_total_ = 0;     // bytes read from the descriptor
  std::uint64_t expected_size_ = 0;  // the file's size when known, 0 otherwise
  unsigned width_ = 0;    // bytes the last peek's character spans: 0 for a final line end
  bool drained_ = false;  // the descriptor has no more bytes
  bool at_end_ = false;
};

}  // namespace textio
