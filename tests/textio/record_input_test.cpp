// SPDX-License-Identifier: Apache-2.0
#include "textio/record_input.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "testing/temp_dir.h"

namespace textio {
namespace {

struct row {
  std::string_view input;
  std::string_view expected;
};

/// A descriptor that delivers `bytes`: a file, or a pipe fed `chunk` bytes per write.
class source {
 public:
  static source file(std::string_view bytes) {
    testing_support::write_file("input.txt", bytes);
    return reopened();
  }

  /// The file that the last `file` wrote, read again from its start.
  static source reopened() { return source(platform::open_for_reading("input.txt")); }

  static source pipe(std::string bytes, std::size_t chunk) {
    std::array<int, 2> ends{-1, -1};
    EXPECT_EQ(platform::open_pipe(ends[0], ends[1]), 0);
    // A reader that stops early closes its end; the writer must then see EPIPE, not die.
    platform::ignore_write_signals();
    source s(ends[0]);
    s.writer_ = std::thread([fd = ends[1], bytes = std::move(bytes), chunk] {
      for (std::size_t at = 0; at < bytes.size();) {
        const std::ptrdiff_t n =
            platform::write(fd, bytes.data() + at, std::min(chunk, bytes.size() - at));
        if (n <= 0) break;
        at += static_cast<std::size_t>(n);
      }
      static_cast<void>(platform::close(fd));
    });
    return s;
  }

  source(source&& other) noexcept : fd_(other.fd_), writer_(std::move(other.writer_)) {
    other.fd_ = -1;
  }
  source& operator=(source&&) = delete;
  ~source() {
    if (fd_ >= 0) static_cast<void>(platform::close(fd_));
    if (writer_.joinable()) writer_.join();
  }
  int fd() const { return fd_; }

 private:
  explicit source(int fd) : fd_(fd) { EXPECT_GE(fd, 0); }
  int fd_;
  std::thread writer_;
};

/// What peek and take deliver: bytes as they are, '|' for a line end, '$' for the end of data.
std::string drain(record_input& in) {
  std::string out;
  for (;;) {
    const int c = in.peek();
    EXPECT_EQ(in.peek(), c) << "a second peek must see the same";
    in.take();
    if (c == record_input::end_of_data) return out + '$';
    out += c == record_input::line_end ? '|' : static_cast<char>(c);
  }
}

/// The number and the first 6 characters of the line that the reader stands on after taking
/// `taken` characters: "2[cd]".
std::string shown_after(record_input& in, int taken) {
  for (int i = 0; i < taken && in.peek() != record_input::end_of_data; ++i) in.take();
  const std::size_t number = in.line_number();
  return std::to_string(number) + '[' + in.current_line(6) + ']';
}

/// The line reads until the end: "[ab][cd]", each text cut to the characters copied; checks
/// that the rest of the line is blanks.
std::string read_lines(record_input& in, std::size_t width = 1000) {
  std::string out;
  std::vector<char> line(width);
  std::size_t used = 0;
  while (in.read_line(line, used)) {
    out += '[' + std::string(line.data(), used) + ']';
    EXPECT_EQ(std::string(line.data() + used, width - used), std::string(width - used, ' '));
  }
  return out;
}

TEST(record_input, characters_of_a_record_in_memory) {
  const row rows[] = {
      {"", "|$"},
      {"ab", "ab|$"},
      {" a\tb ", " a\tb |$"},
      {"a\rb", "a\rb|$"},
      {"a\r", "a\r|$"},
      {"\r", "\r|$"},
      {"a\r\nb", "a|b|$"},
      {"a\nb", "a|b|$"},
      {std::string_view("a\0b", 3), std::string_view("a\0b|$", 5)},
      {"\xff\x80", "\xff\x80|$"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.input);
    record_input in(r.input);
    EXPECT_EQ(drain(in), r.expected);
    EXPECT_TRUE(in.at_end());
  }
}

// A file's data end with one more line end, whether or not its last line has one.
const row file_characters[] = {
    {"", "|$"},           {"ab", "ab|$"},           {"ab\n", "ab||$"},
    {"ab\r\n", "ab||$"},  {"a\r\nb\nc", "a|b|c|$"}, {"\n\n", "|||$"},
    {"\r\n\r\n", "|||$"}, {"a\rb\r", "a\rb\r|$"},   {"a\r\r\nb", "a\r|b|$"},
    {"\r\r", "\r\r|$"},
};

TEST(record_input, characters_of_a_file) {
  const testing_support::scoped_temp_dir dir;
  for (const row& r : file_characters) {
    SCOPED_TRACE(r.input);
    source s = source::file(r.input);
    record_input in(s.fd());
    EXPECT_EQ(drain(in), r.expected);
    EXPECT_TRUE(in.at_end());
    EXPECT_EQ(in.error(), 0);
  }
}

// A pipe that hands over one byte per read splits every CR LF; the result stays the same.
TEST(record_input, characters_of_a_pipe_byte_by_byte) {
  for (const row& r : file_characters) {
    SCOPED_TRACE(r.input);
    source s = source::pipe(std::string(r.input), 1);
    record_input in(s.fd());
    EXPECT_EQ(drain(in), r.expected);
  }
}

// Where a block ends inside a line or between the CR and the LF of a line end, the next block
// goes on with the same line: with small blocks, and with the default one.
TEST(record_input, block_boundaries) {
  const testing_support::scoped_temp_dir dir;
  constexpr std::size_t block = 8;
  const std::string x1000(1000, 'x');
  // The CR ends the first block and its LF begins the next.
  const std::string a(block - 1, 'a');
  {
    source s = source::file(a + "\r\nb\r");
    record_input in(s.fd(), block);
    EXPECT_EQ(drain(in), a + "|b\r|$");
  }
  {
    source s = source::file(a + "\r\nb\r");
    record_input in(s.fd(), block);
    EXPECT_EQ(read_lines(in), "[" + a + "][b]");
  }
  {
    source s = source::file(a + "\rb");
    record_input in(s.fd(), block);
    EXPECT_EQ(read_lines(in), "[" + a + "][b]");
  }
  // A line of more than a block, within the width, and the last one, without a line end.
  {
    const std::string y(30, 'y');
    const std::string z(20, 'z');
    source s = source::file(y + "\r\n" + z);
    record_input in(s.fd(), block);
    EXPECT_EQ(read_lines(in), "[" + y + "][" + z + "]");
  }
  // A long line spans several blocks; only its first 1000 characters are kept.
  {
    source s = source::file(std::string(3000, 'x') + "\r\nnext");
    record_input in(s.fd(), block);
    EXPECT_EQ(read_lines(in), "[" + x1000 + "][next]");
  }

  // The default block: the CR of "ab\r\n" is its last byte, after a cut line whose LF is in it.
  const std::size_t full = record_input::default_block_size;
  const std::string placed = std::string(full - 4, 'x') + "\nab\r\nc";
  {
    source s = source::file(placed);
    record_input in(s.fd());
    EXPECT_EQ(read_lines(in), "[" + x1000 + "][ab][c]");
  }
  {
    source s = source::file(placed);
    record_input in(s.fd());
    EXPECT_EQ(drain(in), std::string(full - 4, 'x') + "|ab|c|$");
  }
  {
    source s = source::file(std::string(2 * full + 5, 'x') + "\r\nnext");
    record_input in(s.fd());
    EXPECT_EQ(read_lines(in), "[" + x1000 + "][next]");
  }
}

/// One way of reading a source to its end, as text.
struct reading {
  std::string_view name;
  std::string (*run)(record_input& in);
};

const reading readings[] = {
    {"peek and take", [](record_input& in) { return drain(in); }},
    {"lines of 1000", [](record_input& in) { return read_lines(in); }},
    {"lines of 4", [](record_input& in) { return read_lines(in, 4); }},
    {"views of 0",
     [](record_input& in) {
       std::string out;
       for (std::string_view line; in.next_line(0, line);) out += '[' + std::string(line) + ']';
       return out;
     }},
    {"skip, then peek and take",
     [](record_input& in) {
       std::string out = in.skip_record() ? "+" : "-";
       return out + drain(in);
     }},
    {"skips to the end",
     [](record_input& in) {
       std::string out;
       while (in.skip_record()) out += '+';
       return out + drain(in);
     }},
    // A line read leaves the source where the next take goes on, and the other way round.
    {"line, character, lines",
     [](record_input& in) {
       std::array<char, 3> line;
       std::size_t used = 0;
       std::string out = in.read_line(line, used) ? std::string(line.data(), used) : "-";
       const int c = in.peek();
       in.take();
       out += '<' + std::to_string(c) + '>';
       return out + read_lines(in, 5);
     }},
    {"line numbers, then the last line",
     [](record_input& in) {
       std::string out = std::to_string(in.line_number());
       for (int c = in.peek(); c != record_input::end_of_data; c = in.peek()) {
         in.take();
         if (c == record_input::line_end) out += ',' + std::to_string(in.line_number());
       }
       return out + " last " + std::to_string(in.last_line());
     }},
    {"the current line after 5 characters", [](record_input& in) { return shown_after(in, 5); }},
    {"the current line after 12 characters", [](record_input& in) { return shown_after(in, 12); }},
};

// Inputs whose line ends and long lines fall on every position of a small block.
std::vector<std::string> refill_inputs() {
  std::vector<std::string> inputs = {
      "",
      "ab",
      "ab\n",
      "ab\r\n",
      "a\r\nb\nc",
      "\n\n",
      "\r\n\r\n",
      "a\rb\r",
      "a\r\r\nb",
      "\r\r",
      "ab\rcd",
      "abcdefghij\r\nk",
      "abcd\rxyz\r\nnext",
      "abcde\rxy\r\nnext\r\n",
      "abcdefghijklmnop",
      "abcdefghijklmnop\n\nq\r",
      "x\ry\rz\rabcdefgh\r\r\n\n",
      std::string("a\0b\r\n\0", 6),
  };
  for (std::size_t n = 0; n < 10; ++n) {
    inputs.push_back(std::string(n, 'a') + "\r\nbcdefg\r\nh");
    inputs.push_back(std::string(n, 'a') + "\rbcdefg\rh\r");
    inputs.push_back(std::string(n, 'a') + "\nbcdefg\n");
  }
  return inputs;
}

const std::size_t small_blocks[] = {1, 2, 3, 7, 64};

/// Reads a part of `before.txt` into a new reader in blocks of `block` bytes, which leaves in it
/// a long line's start kept aside, a line start moved out of its block and a part of a line read.
void read_part_of_before(std::size_t block, const std::function<void(record_input&)>& then) {
  const int fd = platform::open_for_reading("before.txt");
  record_input in(fd, block);
  std::string_view line;
  EXPECT_TRUE(in.next_line(4, line));
  in.peek();
  in.take();
  static_cast<void>(platform::close(fd));
  then(in);
}

// Every refill path with blocks of a few bytes, down to below the smallest block, which reads
// as that one: each reading gives what it gives with the default block, where no refill happens;
// so does a reader started again on the file after another, in its block or in a larger one.
TEST(record_input, small_blocks_read_as_the_default_block) {
  const testing_support::scoped_temp_dir dir;
  testing_support::write_file("before.txt", "abcdefgh\r" + std::string(300, 'x') + "\nlast");
  for (const std::string& input : refill_inputs()) {
    SCOPED_TRACE(testing::PrintToString(input));
    testing_support::write_file("input.txt", input);
    for (const reading& r : readings) {
      SCOPED_TRACE(r.name);
      std::string expected;
      {
        source s = source::reopened();
        record_input in(s.fd());
        expected = r.run(in);
      }
      for (const std::size_t block : small_blocks) {
        SCOPED_TRACE(block);
        source s = source::reopened();
        record_input in(s.fd(), block);
        EXPECT_EQ(r.run(in), expected);
        EXPECT_EQ(in.error(), 0);
        for (const std::size_t before_block : {std::size_t{3}, std::size_t{64}}) {
          read_part_of_before(before_block, [&](record_input& again) {
            source t = source::reopened();
            again.restart(t.fd(), block);
            EXPECT_EQ(r.run(again), expected) << "started again after blocks of " << before_block;
          });
        }
      }
      // Short reads from a pipe on top of a small block.
      source p = source::pipe(input, 2);
      record_input piped(p.fd(), 3);
      EXPECT_EQ(r.run(piped), expected) << "through a pipe";
    }
  }
}

TEST(record_input, skip_record) {
  const testing_support::scoped_temp_dir dir;
  struct skip_row {
    std::string_view input;
    int skips;
    std::string_view expected;  ///< results of the skips, then what is left
  };
  const skip_row rows[] = {
      {"ab\ncd\n", 1, "+ cd||$"},
      {"ab\r\ncd", 2, "+- $"},
      {"ab\n", 2, "+- $"},
      {"ab", 1, "- $"},
      {"", 1, "- $"},
      // Only LF ends the skip: a file of lone CRs is one record.
      {"a\rb\rc\r", 1, "- $"},
      {"\n\n", 3, "++- $"},
  };
  for (const skip_row& r : rows) {
    SCOPED_TRACE(r.input);
    source s = source::file(r.input);
    record_input in(s.fd());
    std::string out;
    for (int i = 0; i < r.skips; ++i) out += in.skip_record() ? '+' : '-';
    EXPECT_EQ(out + ' ' + drain(in), r.expected);
  }

  // After the final line end, a file has nothing left to skip.
  source s = source::file("ab\n");
  record_input in(s.fd());
  EXPECT_EQ(drain(in), "ab||$");
  EXPECT_FALSE(in.skip_record());

  // In memory, the end of the record ends the skip, which always succeeds.
  record_input memory("ab\ncd");
  EXPECT_TRUE(memory.skip_record());
  EXPECT_EQ(drain(memory), "|$");
  EXPECT_TRUE(memory.skip_record());
}

TEST(record_input, read_line) {
  const row rows[] = {
      {"", ""},
      {"ab", "[ab]"},
      {"ab\ncd\n", "[ab][cd]"},
      {"ab\r\ncd\r\n", "[ab][cd]"},
      {"ab\rcd\r", "[ab][cd]"},
      {"ab\rcd", "[ab][cd]"},
      {"ab\r\r\ncd", "[ab][][cd]"},
      {"\n\n", "[][]"},
      {"\n \n", "[][ ]"},
      {"ab\n\ncd", "[ab][][cd]"},
      {"a\tb,'c'/d !", "[a\tb,'c'/d !]"},
  };
  const testing_support::scoped_temp_dir dir;
  for (const row& r : rows) {
    SCOPED_TRACE(r.input);
    source s = source::file(r.input);
    record_input in(s.fd());
    EXPECT_EQ(read_lines(in), r.expected);
    source p = source::pipe(std::string(r.input), 1);
    record_input piped(p.fd());
    EXPECT_EQ(read_lines(piped), r.expected) << "through a pipe";
  }
}

TEST(record_input, read_line_width) {
  const std::string x999(999, 'x');
  const std::string x1000(1000, 'x');
  const std::string x1001(1001, 'x');
  struct line_row {
    std::string input;
    std::string expected;
  };
  const line_row rows[] = {
      {x999 + "\nnext\n", "[" + x999 + "][next]"},
      {x1000 + "\nnext\n", "[" + x1000 + "][next]"},
      {x1001 + "\nnext\n", "[" + x1000 + "][next]"},
      {x1001 + "\r\nnext\r\n", "[" + x1000 + "][next]"},
      // Exactly 1000 characters, ended by a lone CR: nothing is cut, so the CR ends the record.
      {x1000 + "\rnext", "[" + x1000 + "][next]"},
      // A longer line loses its rest through the next LF; a CR there ends nothing.
      {x1000 + "y\rz\r\nnext", "[" + x1000 + "][next]"},
      {x1001, "[" + x1000 + "]"},
  };
  const testing_support::scoped_temp_dir dir;
  for (const line_row& r : rows) {
    SCOPED_TRACE(r.input.size());
    source s = source::file(r.input);
    record_input in(s.fd());
    EXPECT_EQ(read_lines(in), r.expected);
  }
}

// What a line read leaves behind is where the next free-form-style take continues.
TEST(record_input, line_read_then_characters) {
  const testing_support::scoped_temp_dir dir;
  source s = source::file("first\r\nab\n");
  record_input in(s.fd());
  std::array<char, 10> line;
  std::size_t used = 0;
  ASSERT_TRUE(in.read_line(line, used));
  EXPECT_EQ(std::string_view(line.data(), used), "first");
  EXPECT_EQ(drain(in), "ab||$");
}

TEST(record_input, refused_read_ends_the_data) {
  const testing_support::scoped_temp_dir dir;
  // A file open for writing only: every read is refused.
  const int fd = platform::open_for_writing("written.txt");
  ASSERT_GE(fd, 0);
  for (const std::size_t block : {std::size_t{2}, record_input::default_block_size}) {
    SCOPED_TRACE(block);
    {
      record_input in(fd, block);
      EXPECT_EQ(drain(in), "|$");
      EXPECT_NE(in.error(), 0);
    }
    {
      record_input in(fd, block);
      EXPECT_EQ(read_lines(in), "");
      EXPECT_NE(in.error(), 0);
    }
  }
  static_cast<void>(platform::close(fd));
}

// Before each line is read, the offset is where that line starts in the file, whatever the block
// size and however the lines end (LF, CR LF, a lone CR, a line cut at the width, the last one
// without an end).
TEST(record_input, offset_is_where_the_next_line_starts) {
  const testing_support::scoped_temp_dir dir;
  const std::string bytes = "first\nab\r\ncd\ref\n\n" + std::string(30, 'x') + "\r\nlast";
  for (const std::size_t block :
       {std::size_t{2}, std::size_t{3}, std::size_t{8}, record_input::default_block_size}) {
    SCOPED_TRACE(block);
    source s = source::file(bytes);
    record_input in(s.fd(), block);
    std::string seen;
    std::string_view line;
    for (std::uint64_t at = in.offset(); in.next_line(20, line); at = in.offset()) {
      seen += std::to_string(at) + ':' + bytes.substr(static_cast<std::size_t>(at), line.size());
      seen += line == bytes.substr(static_cast<std::size_t>(at), line.size()) ? "|" : "!|";
    }
    EXPECT_EQ(seen, "0:first|6:ab|10:cd|13:ef|16:|17:xxxxxxxxxxxxxxxxxxxx|49:last|");
  }
}

}  // namespace
}  // namespace textio
