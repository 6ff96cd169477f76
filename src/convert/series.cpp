// SPDX-License-Identifier: Apache-2.0
#include "convert/series.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>

#include "convert/statements.h"
#include "textio/fixed_fields.h"
#include "textio/free_form_writer.h"

namespace convert {
namespace {

struct series {
  textio::statement create;  // its channel is the file's channel
  std::string_view file_name;
  std::string_view title;
  std::string_view label;
};

constexpr std::array<series, 5> all_series = {{
    {statements::create_series[0], series_file_names[0], "% VORNE generic format - Wave Height",
     "hs (m)"},
    {statements::create_series[1], series_file_names[1], "% VORNE generic format - Wave Direction",
     "dir (degrees)"},
    {statements::create_series[2], series_file_names[2],
     "% VORNE generic format - Average Wave Period", "tm (s)"},
    {statements::create_series[3], series_file_names[3],
     "% VORNE generic format - Peak Wave Period", "tp (s)"},
    {statements::create_series[4], series_file_names[4], "% VORNE generic format - Water Level",
     "watlev (m)"},
}};

// Minute and second of every record line: the data carry neither.
constexpr std::int32_t mi = 0;
constexpr std::int32_t ss = 0;

constexpr std::size_t value_width = 14;
constexpr std::size_t dates_width = date_fields * date_width;

/// The hour fields 0 to 99 and the blank after them, the first character of the minute field:
/// an hour below 100 takes one 8-byte store.
static_assert(mi >= 0 && mi < 1'000'000, "the minute field begins with a blank");
constexpr std::array<std::uint64_t, 100> hour_words = [] {
  std::array<std::uint64_t, 100> words{};
  for (std::size_t n = 0; n < 100; ++n) {
    const std::array<char, 8> chars = {' ',
                                       ' ',
                                       ' ',
                                       ' ',
                                       ' ',
                                       n < 10 ? ' ' : static_cast<char>('0' + n / 10),
                                       static_cast<char>('0' + n % 10),
                                       ' '};
    for (std::size_t k = 0; k < 8; ++k) {
      words[n] |= std::uint64_t{static_cast<unsigned char>(chars[k])} << (8 * k);
    }
  }
  return words;
}();

/// Builds the record lines of `lines` (0 hs, 1 dir, 2 tm, 3 tp, 4 watlev) at `records`: the
/// date fields, then the file's value field and the record end over the 6 bytes after them.
template <typename Lines>
void build_records(const Lines& lines, std::span<char* const> records, std::size_t) {
  static_assert(sizeof lines.dates == 48 && dates_width + sizeof(value_end) == 48 + 10 &&
                sizeof(value_end) == value_width + 2);
  // The date fields in three local words, which the stores into the blocks cannot change: loaded
  // once for the five lines.
  std::array<std::array<char, 16>, 3> dates;
  std::memcpy(dates.data(), lines.dates.data(), sizeof dates);
  for (std::size_t i = 0; i < records.size(); ++i) {
    char* const line = records[i];
    std::memcpy(line, dates[0].data(), 16);
    std::memcpy(line + 16, dates[1].data(), 16);
    std::memcpy(line + 32, dates[2].data(), 16);
    std::memcpy(line + dates_width, &lines.ends[i], sizeof(value_end));
  }
}

}  // namespace

series_files::series_files(textio::channel_table& channels) : channels_(channels) {
  for (const series& s : all_series) {
    channels_.open_write(s.create, s.file_name);
    channels_.write_free_form(s.create.channel, {s.title});
    channels_.write_free_form(s.create.channel,
                              {"% ", "year ", "month ", "day ", "hour ", "min ", "sec ", s.label});
    channels_.write_free_form(s.create.channel, {"ZAD ", "UTC", " NAVD"});
  }
  // The fields that never change, and the date fields of `shown_`, so that every line is
  // compared with a date that stands there.
  const std::span<char> dates(lines_.dates.data(), dates_width);
  textio::fixed_int(mi, dates.subspan(4 * date_width, date_width));
  textio::fixed_int(ss, dates.subspan(5 * date_width, date_width));
  for (std::size_t i = 0; i < shown_.size(); ++i) {
    textio::fixed_int(shown_[i], dates.subspan(i * date_width, date_width));
  }
}

// Out of line: the line's path through write_filled_records keeps its registers.
[[gnu::noinline]] void series_files::show_date(const std::array<std::int32_t, 3>& date) {
  const std::span<char> dates(lines_.dates.data(), dates_width);
  // Mostly the day alone changes: the fields of the others stand there.
  for (std::size_t i = 0; i < date.size(); ++i) {
    if (date[i] != shown_[i]) textio::fixed_int(date[i], dates.subspan(i * date_width, date_width));
  }
  shown_ = date;
}

void series_files::write_station_line(std::string_view stnid, double lat, double lon) {
  station_line_.clear();
  const textio::out_item items[] = {stnid, lat, lon};
  textio::append_free_form(station_line_, items);
  for (const series& s : all_series) channels_.write_record(s.create.channel, station_line_);
}

void series_files::write_records(const data_line& line) {
  const data_record& record = line.values;
  const carried_digits& digits = line.digits;
  real_field(record.hs, digits.reals[value_index::hs], lines_.ends[0].field);
  direction_field(record.dir, digits.dir, lines_.ends[1].field);
  real_field(record.tm, digits.reals[value_index::tm], lines_.ends[2].field);
  real_field(record.tp, digits.reals[value_index::tp], lines_.ends[3].field);
  real_field(record.watlev, digits.reals[value_index::watlev], lines_.ends[4].field);
  write_filled_records(record);
}

void series_files::write_filled_records(const data_record& record) {
  // The date fields stay from one line to the next and are formatted again only where the date
  // changed, as hourly data mostly keep the day; the hour, which changes from line to line, is
  // nearly always below 100 and then takes one store.
  const std::array<std::int32_t, 3> date = {record.year, record.month, record.day};
  if (date != shown_) show_date(date);
  char* const hour = lines_.dates.data() + 3 * date_width;
  if (static_cast<std::uint32_t>(record.hour) < 100 && std::endian::native == std::endian::little) {
    std::memcpy(hour, &hour_words[static_cast<std::size_t>(record.hour)], 8);
  } else {
    textio::fixed_int(record.hour, std::span<char>(hour, date_width));
  }
  channels_.write_record_set<record_lines, build_records<record_lines>>(
      all_series[0].create.channel, all_series.size(), dates_width + value_width, lines_);
}

void series_files::close() {
  for (const series& s : all_series) channels_.close(s.create.channel);
}

}  // namespace convert
