// SPDX-License-Identifier: Apache-2.0
// The fixed-width reads of a data line: the I10 integer field and the 1000-character line read,
// against oracles written from the field and record rules.
//
// Input: byte 0 picks the reader's block (0: the default block; otherwise a block of 1 to 64 bytes,
// so that lines cross refills, and where the bytes start in it); the rest is both the data file of
// the line reads and, cut to each length up to 12, the in-memory records of the I10 reads.

#include "textio/fixed_reader.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "textio/record_input.h"

namespace {

constexpr std::size_t max_input = 8192;
constexpr std::size_t line_length = 1000;
constexpr std::size_t max_small_block = 64;
constexpr std::int32_t integer_unset = -123456789;

struct i10_outcome {
  bool ok;
  textio::message_id msg;
  std::int32_t value;
};

/// The I10 rules: the first 10 characters; leading blanks; one sign, not closing the field;
/// blanks anywhere after it ignored; NUL ends the number; digits only; magnitude <= 2147483647.
i10_outcome i10_oracle(std::string_view record) {
  const std::string_view field = record.substr(0, std::min<std::size_t>(record.size(), 10));
  std::size_t i = 0;
  while (i < field.size() && field[i] == ' ') ++i;
  if (i == field.size()) return {true, textio::message_id::none, 0};
  bool negative = false;
  if (field[i] == '+' || field[i] == '-') {
    if (i + 1 == field.size()) return {false, textio::message_id::bad_value, 0};
    negative = field[i] == '-';
    ++i;
  }
  std::int64_t magnitude = 0;  // ten digits at most: no 64-bit overflow
  for (; i < field.size() && field[i] != '\0'; ++i) {
    if (field[i] == ' ') continue;
    if (field[i] < '0' || field[i] > '9') return {false, textio::message_id::bad_value, 0};
    magnitude = magnitude * 10 + (field[i] - '0');
  }
  if (magnitude > 2147483647) return {false, textio::message_id::value_overflow, 0};
  return {true, textio::message_id::none,
          static_cast<std::int32_t>(negative ? -magnitude : magnitude)};
}

/// The records of a data file for the line read: ended by LF, CR LF or a lone CR; a longer one
/// keeps its first 1000 characters and loses the rest through the next LF.
std::vector<std::string> line_oracle(std::string_view bytes) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t end = bytes.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = bytes.size();
    if (end - pos > line_length) {
      lines.emplace_back(bytes.substr(pos, line_length));
      const std::size_t lf = bytes.find('\n', pos + line_length);
      pos = lf == std::string_view::npos ? bytes.size() : lf + 1;
      continue;
    }
    lines.emplace_back(bytes.substr(pos, end - pos));
    pos = end + 1;
    if (end < bytes.size() && bytes[end] == '\r' && pos < bytes.size() && bytes[pos] == '\n') {
      ++pos;
    }
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > max_input) return -1;
  const std::string_view text = fuzz::as_text(data + 1, size - 1);

  for (std::size_t length = 0; length <= std::min<std::size_t>(text.size(), 12); ++length) {
    const std::string_view record = text.substr(0, length);
    std::int32_t value = integer_unset;
    const textio::read_result result = textio::read_i10(record, value);
    const i10_outcome expected = i10_oracle(record);
    fuzz::check(static_cast<bool>(result) == expected.ok, "I10 outcome differs from its oracle");
    if (expected.ok) {
      fuzz::check(value == expected.value, "I10 value differs from its oracle");
    } else {
      fuzz::check(result.msg == expected.msg, "I10 message differs from its oracle");
      fuzz::check(value == integer_unset, "I10 target changed by a failed read");
    }
  }

  const std::size_t block = data[0] == 0 ? textio::record_input::default_block_size
                                         : 1 + (data[0] - 1u) % max_small_block;
  const std::size_t skipped = data[0] == 0 ? 0 : (data[0] - 1u) / max_small_block;
  const int fd = fuzz::memory_file(text, skipped);
  if (fd < 0) return 0;
  textio::record_input in(fd, block);
  if (skipped > 0) fuzz::check(in.skip_record(), "skip of the placing record failed");
  const std::vector<std::string> expected = line_oracle(text);
  std::array<char, line_length> line;
  std::size_t count = 0;
  for (;; ++count) {
    line.fill('\x01');
    std::size_t used = 12345;
    if (!in.read_line(line, used)) {
      fuzz::check(std::all_of(line.begin(), line.end(), [](char c) { return c == '\x01'; }),
                  "line changed by a read that found no line");
      break;
    }
    fuzz::check(count < expected.size(), "more lines read than the file holds");
    const std::string& want = expected[count];
    fuzz::check(used == want.size(), "line read reports a wrong character count");
    fuzz::check(std::string_view(line.data(), used) == want, "line read differs from its oracle");
    fuzz::check(std::all_of(line.begin() + static_cast<std::ptrdiff_t>(used), line.end(),
                            [](char c) { return c == ' '; }),
                "line not padded with blanks");
  }
  fuzz::check(count == expected.size(), "fewer lines read than the file holds");
  fuzz::check(in.error() == 0, "a read of an in-memory file was refused");
  ::close(fd);
  return 0;
}
