// SPDX-License-Identifier: Apache-2.0
#include "convert/data_line.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "convert/plain_line.h"
#include "convert/statements.h"
#include "textio/fixed_reader.h"
#include "textio/free_form_reader.h"

namespace convert {
namespace {

using statements::read_day;
using statements::read_five_values;
using statements::read_month;
using statements::read_year;

/// The characters `from` to `to` of `line`, counted from 1 and both included; empty when `to`
/// lies before `from`, and never reaching past the line's end.
std::string_view characters(std::string_view line, std::ptrdiff_t from, std::ptrdiff_t to) {
  to = std::min(to, static_cast<std::ptrdiff_t>(line.size()));
  if (from < 1 || to < from) return {};
  return line.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(to - from + 1));
}

line_problem read_date_field(const textio::statement& at, std::string_view field,
                             std::int32_t& target) {
  const textio::read_result result = textio::read_i10(field, target);
  if (!result) return {&at, result};
  return {};
}

/// Reads the value list for its six items, and when that ends in a condition, again for the
/// first five: the water level is optional. A failing five-value read is the problem.
line_problem read_value_list(std::string_view values, std::span<const textio::list_item, 6> six) {
  textio::record_input six_source(values);
  if (textio::read_list(six_source, six)) return {};
  textio::record_input five_source(values);
  const textio::read_result result = textio::read_list(five_source, six.first<5>());
  if (!result) return {&read_five_values, result};
  return {};
}

[[noreturn]] void stop_at(const line_problem& problem) {
  textio::fail(*problem.at, {}, problem.message());
}

}  // namespace

line_problem read_data_line(std::string_view line, data_line& read) {
  line = line.substr(0, std::min(line.size(), line_length));
  if (parse_plain_line(line, read)) [[likely]]
    return {};
  return read_general_line(line, read);
}

void parse_data_line(std::string_view line, data_line& read) {
  if (const line_problem problem = read_data_line(line, read)) [[unlikely]]
    stop_at(problem);
}

void parse_general_line(std::string_view line, data_line& read) {
  if (const line_problem problem = read_general_line(line, read)) stop_at(problem);
}

line_problem read_general_line(std::string_view line, data_line& read) {
  line = line.substr(0, std::min(line.size(), line_length));
  data_record& record = read.values;
  // Every line stands alone: what it does not give is missing, never a value of an earlier line.
  record.hour = record.dir = missing;
  record.hs = record.tm = record.tp = record.watlev = missing;

  const auto position = [](std::size_t index) {  // from 1, 0 for none
    return index == std::string_view::npos ? std::ptrdiff_t{0}
                                           : static_cast<std::ptrdiff_t>(index) + 1;
  };
  const std::ptrdiff_t last = position(line.find_last_not_of(' '));
  const std::ptrdiff_t first = position(line.find('/'));
  // Without a second slash it equals the first; any slash after the first lies before `last`.
  const std::ptrdiff_t second =
      first == 0 ? 0 : std::max(first, position(line.find('/', static_cast<std::size_t>(first))));

  // The year is always four characters, blanks where the line has ended, but never any beyond
  // the longest line.
  const std::ptrdiff_t year_end = std::min(second + 4, static_cast<std::ptrdiff_t>(line_length));
  const std::string_view date = characters(line, 1, year_end);
  if (!read.date.holds(date)) {
    read.date.clear();
    if (line_problem p =
            read_date_field(read_month, characters(line, 1, first - 1), record.month)) {
      return p;
    }
    if (line_problem p =
            read_date_field(read_day, characters(line, first + 1, second - 1), record.day)) {
      return p;
    }
    std::array<char, 4> year;
    year.fill(' ');
    const std::string_view year_read = characters(line, second + 1, year_end);
    std::copy(year_read.begin(), year_read.end(), year.begin());
    if (line_problem p = read_date_field(
            read_year, std::string_view(year.data(), static_cast<std::size_t>(year_end - second)),
            record.year)) {
      return p;
    }
    // Slashes lie inside a date's characters, so the same characters cut the same fields.
    read.date.keep(date);
  }

  // The value list is the rest of the line after the year, up to its last non-blank: the blanks
  // that pad it change nothing in a free-form read, so they are never scanned.
  const std::string_view values = characters(line, second + 5, last);
  const textio::list_item six[] = {record.hour, record.hs, record.tm,
                                   record.dir,  record.tp, record.watlev};
  // A line with an odd date may still have a plain value list.
  if (parse_plain_values(values, read)) return {};
  // The full read may give values the plain one did not: none of their digits is kept.
  for (carried_decimal& digits : read.digits.reals) digits.carried = false;
  read.digits.dir.carried = false;
  return read_value_list(values, six);
}

void convert_line(std::string_view line, double conv, data_line& read) {
  parse_data_line(line, read);
  clean_record(conv, read.values, read.digits);
}

}  // namespace convert
