// SPDX-License-Identifier: Apache-2.0
// Data lines: every line of a data file read as the run reads it, converted into a record reused
// from line to line and into a fresh one, which must agree, and written through the series-file
// writer as the run writes them (straight to the value fields where the line goes so, else from
// the whole record), whose record lines must be those formatted field by field.
//
// Input: byte 0 picks the station's datum offset, byte 1 the reader's block (0: the default block;
// otherwise a block of 1 to 64 bytes, so that lines cross refills, and where the file starts in
// it); the rest is the file.

#include "convert/data_line.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "convert/line_scan.h"
#include "convert/series.h"
#include "convert/value_memo.h"
#include "fuzz_support.h"
#include "textio/channel.h"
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

/// The record lines of `record`, one per series file, each formatted field by field; checks that
/// each is 56 characters of the right fields.
std::array<std::string, 5> record_lines(const convert::data_record& record) {
  std::array<std::string, 5> lines;
  std::array<char, record_width + 2 * guard> area;
  area.fill(guard_byte);
  const std::span<char> line(area.data() + guard, record_width);
  const std::int32_t date[] = {record.year, record.month, record.day, record.hour, 0, 0};
  for (std::size_t i = 0; i < 6; ++i) textio::fixed_int(date[i], line.subspan(i * 7, 7));
  const std::span<char, 14> value(line.data() + 42, 14);
  for (std::size_t series = 0; series < 5; ++series) {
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
    lines[series] = text;
  }
  return lines;
}

/// Digits carried for a quantity give the field of its double (the writer's lines are compared with
/// fields of the doubles too; this names the quantity).
void check_digits(const convert::data_line& line) {
  const convert::data_record& record = line.values;
  const std::pair<double, std::size_t> reals[] = {{record.hs, convert::value_index::hs},
                                                  {record.tm, convert::value_index::tm},
                                                  {record.tp, convert::value_index::tp},
                                                  {record.watlev, convert::value_index::watlev}};
  for (const auto& [value, index] : reals) {
    const convert::carried_decimal& digits = line.digits.reals[index];
    if (!digits.carried) continue;
    std::array<char, 14> from_digits;
    std::array<char, 14> from_double;
    textio::fixed_scaled(digits.negative, digits.scaled, from_digits);
    textio::fixed_real(value, from_double);
    fuzz::check(from_digits == from_double, "carried digits differ from the field of the double");
  }
  if (line.digits.dir.carried) {
    std::array<char, 14> from_text;
    std::array<char, 14> from_value;
    convert::direction_field(record.dir, line.digits.dir, from_text);
    textio::fixed_int(record.dir, from_value);
    fuzz::check(from_text == from_value, "a carried direction differs from the field of its value");
  }
  fuzz::check(!line.digits.reals[convert::value_index::hour].carried &&
                  !line.digits.reals[convert::value_index::dir].carried,
              "digits carried for an integer");
}

/// What converting one line gives: its record lines, or the report of the failure it stopped on.
struct conversion {
  bool failed = false;
  std::array<std::string, 5> lines;
  int status = 0;
  std::vector<std::string> report;

  bool operator==(const conversion&) const = default;
};

/// Converts `line` into `record`, checking the record or the failure.
conversion converted(std::string_view line, double conv, convert::data_line& read) {
  conversion result;
  const convert::data_record& record = read.values;
  try {
    convert::convert_line(line, conv, read);
  } catch (const textio::failure& stop) {
    check_failure(stop);
    result.failed = true;
    result.status = stop.status;
    result.report = stop.lines;
    return result;
  }
  fuzz::check(cleaned(record.hs) && cleaned(record.tm) && cleaned(record.tp),
              "a quantity at or below -1 was not cleaned");
  fuzz::check(record.dir >= 0 || record.dir == convert::missing, "a negative direction");
  fuzz::check(record.hour <= 2147483647 / 100, "an hour above 99 was not divided");
  if (conv == -9999.0) fuzz::check(cleaned(record.watlev), "a water level was not cleaned");
  check_digits(read);
  result.lines = record_lines(record);
  return result;
}

constexpr std::string_view series_names[] = {"hs_ZAD_v1.VORNE", "dir_ZAD_v1.VORNE",
                                             "tm_ZAD_v1.VORNE", "tp_ZAD_v1.VORNE",
                                             "watlev_ZAD_v1.VORNE"};

/// The directory that the series files of every input are written in, made on first use and
/// removed with its files when the process ends normally.
class series_directory {
 public:
  series_directory() {
    const char* tmp = std::getenv("TMPDIR");
    path_ = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/zad2vorne-fuzz-XXXXXX";
    fuzz::check(::mkdtemp(path_.data()) != nullptr, "cannot make the series directory");
  }
  ~series_directory() {
    for (const std::string_view name : series_names) ::unlink(file(name).c_str());
    ::rmdir(path_.c_str());
  }
  series_directory(const series_directory&) = delete;
  series_directory& operator=(const series_directory&) = delete;

  const std::string& path() const { return path_; }
  std::string file(std::string_view name) const { return path_ + '/' + std::string(name); }

 private:
  std::string path_;
};

/// The record lines of `file` (a series file's content): everything after its three header
/// lines; false when it has fewer.
bool after_headers(std::string_view file, std::string_view& records) {
  std::size_t at = 0;
  for (int i = 0; i < 3; ++i) {
    const std::size_t end = file.find("\r\n", at);
    if (end == std::string_view::npos) return false;
    at = end + 2;
  }
  records = file.substr(at);
  return true;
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

  // The series files are written as the run writes them, from the record that every line reuses;
  // the channels open files by name, so the writer works in the series directory.
  static const series_directory directory;
  static const int home = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  static const int console = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  fuzz::check(home >= 0 && console >= 0, "cannot open the starting directory or /dev/null");
  fuzz::check(::chdir(directory.path().c_str()) == 0, "cannot enter the series directory");
  std::array<std::string, 5> expected;
  {
    // One channel table for all inputs, as for all stations of a run: its output blocks are made
    // once, which keeps the fuzzer fast.
    static textio::channel_table channels(console);
    convert::series_files files(channels);
    std::string_view line;
    convert::data_line record;
    // The memo of value texts lives as long as the run's does, across every input; a fresh record
    // has none and reads every text.
    static const auto memo = std::make_unique<convert::value_memo>();
    record.memo = memo.get();
    static const auto plain = std::make_unique<convert::plain_converter>();
    convert::data_line written;
    const std::span<convert::value_end, 5> ends = files.value_ends();
    std::size_t lines = 0;
    while (in.next_line(convert::line_length, line)) {
      fuzz::check(++lines <= size, "more lines than bytes");
      fuzz::check(line.size() <= convert::line_length, "a line longer than a data line");
      // A line beginning with a blank ends a station's data lines; read on to cover the rest.
      if (line.empty() || line.front() == ' ') continue;
      // A record reused after any line, failed ones included, converts as a fresh one: nothing
      // of an earlier line, its date memo and the memo of value texts included, leaks into the
      // next.
      convert::data_line fresh;
      const conversion reused = converted(line, conv, record);
      fuzz::check(reused == converted(line, conv, fresh), "a reused record converts differently");
      // The run's own record, memo of fields and way of writing: nothing of it but the bytes it
      // writes is compared.
      const bool straight = plain->convert(line, conv, written, ends);
      fuzz::check(!straight || !reused.failed, "a line that fails went straight to its fields");
      if (straight) {
        files.write_filled_records(written.values);
      } else if (converted(line, conv, written).failed) {
        continue;
      } else {
        files.write_records(written);
      }
      for (std::size_t f = 0; f < 5; ++f) expected[f].append(reused.lines[f]).append("\r\n");
    }
    files.close();
  }
  fuzz::check(::fchdir(home) == 0, "cannot return to the starting directory");
  ::close(fd);

  // The writer's record lines, built in place with the date fields kept from line to line, are
  // those formatted field by field.
  for (std::size_t f = 0; f < 5; ++f) {
    const std::string path = directory.file(series_names[f]);
    const int series = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    fuzz::check(series >= 0, "a series file is missing");
    const std::string bytes = fuzz::read_all(series);
    ::close(series);
    ::unlink(path.c_str());
    std::string_view records;
    fuzz::check(after_headers(bytes, records), "a series file without its three header lines");
    fuzz::check(records == expected[f], "the series file's record lines differ from their fields");
  }
  return 0;
}
