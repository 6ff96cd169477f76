#include "convert/series.h"

#include <array>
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

}  // namespace

void direction_field(const data_record& record, std::span<char, 14> field) {
  if (record.dir_text.carried) {
    // The carried text is the field's last 10 characters: two copies of fixed length.
    std::memcpy(field.data(), "    ", 4);
    std::memcpy(field.data() + 4, record.dir_text.text.data(), record.dir_text.text.size());
  } else {
    textio::fixed_int(record.dir, field);
  }
}

series_files::series_files(textio::channel_table& channels) : channels_(channels) {
  for (const series& s : all_series) {
    channels_.open_write(s.create, s.file_name);
    channels_.write_free_form(s.create.channel, {s.title});
    channels_.write_free_form(s.create.channel,
                              {"% ", "year ", "month ", "day ", "hour ", "min ", "sec ", s.label});
    channels_.write_free_form(s.create.channel, {"ZAD ", "UTC", " NAVD"});
  }
}

void series_files::write_station_line(std::string_view stnid, double lat, double lon) {
  station_line_.clear();
  const textio::out_item items[] = {stnid, lat, lon};
  textio::append_free_form(station_line_, items);
  for (const series& s : all_series) channels_.write_record(s.create.channel, station_line_);
}

void series_files::write_records(const data_record& record) {
  const std::array<std::int32_t, date_fields> date = {record.year, record.month, record.day,
                                                      record.hour, mi,           ss};
  for (std::size_t i = 0; i < date_fields; ++i) {
    if (!shown_valid_ || date[i] != shown_[i]) {
      textio::fixed_int(date[i], std::span<char>(dates_).subspan(i * date_width, date_width));
    }
  }
  shown_ = date;
  shown_valid_ = true;
  // The date fields are the five records' common prefix; each file has its own value field.
  channels_.write_record_set(
      all_series[0].create.channel, all_series.size(), dates_.size(), value_width,
      [&](std::span<char> set) {
        std::memcpy(set.data(), dates_.data(), dates_.size());
        const auto field = [&](std::size_t index) {
          return set.subspan(dates_.size() + index * value_width).first<value_width>();
        };
        // A real from digits the line carried is written from them: the same field, without
        // rounding the double again.
        const auto real = [&](double value, std::size_t digits_index, std::size_t index) {
          const textio::carried_decimal& digits = record.digits[digits_index];
          if (digits.carried) {
            textio::fixed_scaled(digits.negative, digits.scaled, field(index));
          } else {
            textio::fixed_real(value, field(index));
          }
        };
        real(record.hs, value_index::hs, 0);
        direction_field(record, field(1));
        real(record.tm, value_index::tm, 2);
        real(record.tp, value_index::tp, 3);
        real(record.watlev, value_index::watlev, 4);
      });
}

void series_files::close() {
  for (const series& s : all_series) channels_.close(s.create.channel);
}

}  // namespace convert
