// Data lines: every line of a data file read as the run reads it, converted, and written as the
// record lines of the five series files.
//
// Input: byte 0 picks the station's datum offset, byte 1 the reader's block (0: the default block;
// otherwise a block of 1 to 64 bytes, so that lines cross refills, and where the file starts in
// it); the rest is the file.

#include "convert/data_line.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <span>
#include <string>

#include "fuzz_support.h"
#include "textio/failure.h"
#include "textio/fixed_fields.h"
#include "textio/record_input.h"

namespace {

constexpr std::size_t max_input = 16384;
constexpr std::size_t max_small_block = 64;
constexpr std::size_t record_width = 56;
constexpr std::size_t guard = 8;
constexpr char guard_byte = '\x5a';

constexpr double offsets[] = {0.0, 0.1,  -9999.0, -9999.5,
                              0.3, -0.0, 1e300,   std::numeric_limits<double>::quiet_NaN()};

/// Statements 64 to 66 read an I10 field; 71 is the five-value read.
bool expected_message(int statement, std::string_view message) {
  if (statement != 71) {
    return message == "Bad value during integer read" ||
           message == "Value overflowed during integer read";
  }
  if (message == "End of file") return true;
  for (const std::string_view start :
       {"Bad integer for item ", "Integer overflow while reading item ", "Bad real number in item ",
        "Invalid string input in item ", "Zero repeat count in item ",
        "Repeat count overflow in item ", "Read type "}) {
    if (message.substr(0, start.size()) == start) return true;
  }
  return false;
}

void check_failure(const textio::failure& stop) {
  fuzz::check(stop.status == textio::status_stopped,
              "a data line stopped with status other than 2");
  fuzz::check(stop.lines.size() == 2, "a data-line report is not two lines");
  int statement = 0;
  for (const int number : {64, 65, 66, 71}) {
    if (stop.lines[0] == "At line " + std::to_string(number) + " of file VORNE_ZAD_1") {
      statement = number;
    }
  }
  fuzz::check(statement != 0, "a data-line report names no statement of the data line");
  const std::string_view message = stop.lines[1];
  fuzz::check(message.substr(0, 7) == "Error: ", "a message line without its prefix");
  fuzz::check(expected_message(statement, message.substr(7)),
              "a message the statement cannot give");
}

/// A quantity after cleaning: above -1, the missing value, or NaN.
bool cleaned(double value) { return value > -1 || value == convert::missing || std::isnan(value); }

/// A 7-character date field: an integer right-aligned, or 7 asterisks.
bool integer_field(std::string_view field) {
  if (field.find_first_not_of('*') == std::string_view::npos) return true;
  const std::size_t first = field.find_first_not_of(' ');
  if (first == std::string_view::npos) return false;
  std::string_view digits = field.substr(first);
  if (digits[0] == '-') digits.remove_prefix(1);
  return !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos &&
         (digits.size() == 1 || digits[0] != '0');
}

/// Writes the record line of `record` with the value field of each series file.
void check_record_lines(const convert::data_record& record) {
  std::array<char, record_width + 2 * guard> area;
  area.fill(guard_byte);
  const std::span<char> line(area.data() + guard, record_width);
  const std::int32_t date[] = {record.year, record.month, record.day, record.hour, 0, 0};
  for (std::size_t i = 0; i < 6; ++i) textio::fixed_int(date[i], line.subspan(i * 7, 7));
  const std::span<char, 14> value(line.data() + 42, 14);
  for (int series = 0; series < 5; ++series) {
    if (series == 1) {
      textio::fixed_int(record.dir, value);
    } else {
      textio::fixed_real(series == 0   ? record.hs
                         : series == 2 ? record.tm
                         : series == 3 ? record.tp
                                       : record.watlev,
                         value);
    }
    fuzz::check(
        std::all_of(area.begin(), area.begin() + guard, [](char c) { return c == guard_byte; }) &&
            std::all_of(area.end() - guard, area.end(), [](char c) { return c == guard_byte; }),
        "a record line is not 56 characters");
    const std::string_view text(line.data(), line.size());
    for (std::size_t i = 0; i < 6; ++i) {
      fuzz::check(integer_field(text.substr(i * 7, 7)), "a date field is no I7 field");
    }
    fuzz::check(text.substr(28, 14) == "      0      0", "minute and second are not 0");
    fuzz::check(text.find('\0') == std::string_view::npos, "a record line holds a NUL");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2 || size > max_input) return -1;
  const double conv = offsets[data[0] % 8];
  const std::size_t block = data[1] == 0 ? textio::record_input::default_block_size
                                         : 1 + (data[1] - 1u) % max_small_block;
  const std::size_t skipped = data[1] == 0 ? 0 : (data[1] - 1u) / max_small_block;
  const int fd = fuzz::memory_file(fuzz::as_text(data + 2, size - 2), skipped);
  if (fd < 0) return 0;
  textio::record_input in(fd, block);
  if (skipped > 0) fuzz::check(in.skip_record(), "skip of the placing record failed");

  std::string_view line;
  convert::data_record record;
  std::size_t lines = 0;
  while (in.next_line(convert::line_length, line)) {
    fuzz::check(++lines <= size, "more lines than bytes");
    fuzz::check(line.size() <= convert::line_length, "a line longer than a data line");
    // A line beginning with a blank ends a station's data lines; read on to cover the rest.
    if (line.empty() || line.front() == ' ') continue;
    try {
      convert::convert_line(line, conv, record);
    } catch (const textio::failure& stop) {
      check_failure(stop);
      continue;
    }
    fuzz::check(cleaned(record.hs) && cleaned(record.tm) && cleaned(record.tp),
                "a quantity at or below -1 was not cleaned");
    fuzz::check(record.dir >= 0 || record.dir == convert::missing, "a negative direction");
    fuzz::check(record.hour <= 2147483647 / 100, "an hour above 99 was not divided");
    if (conv == -9999.0) fuzz::check(cleaned(record.watlev), "a water level was not cleaned");
    check_record_lines(record);
  }
  ::close(fd);
  return 0;
}
