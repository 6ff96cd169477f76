// SPDX-License-Identifier: Apache-2.0
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "convert/data_line.h"
#include "convert/plain_line.h"
#include "textio/fixed_reader.h"
#include "textio/free_form_reader.h"
#include "textio/plain_value.h"
#include "textio/record_input.h"

namespace {

// The targets of a data line's value list, in the order it is read; the items refer to the
// members, so it is never copied.
struct six_values {
  six_values() = default;
  six_values(const six_values&) = delete;
  six_values& operator=(const six_values&) = delete;

  std::int32_t hour = 0;
  double hs = 0;
  double tm = 0;
  std::int32_t dir = 0;
  double tp = 0;
  double watlev = 0;
  const textio::list_item items[6] = {hour, hs, tm, dir, tp, watlev};
};

// A station record: stnid, filename, lon, lat, datum, conv.
void station_record(benchmark::State& state) {
  constexpr std::string_view record = "STN1  stn1.txt  -89.50  29.25  LOCAL  0.15";
  std::array<char, 120> stnid;
  std::array<char, 120> filename;
  std::array<char, 120> datum;
  double lon = 0;
  double lat = 0;
  double conv = 0;
  const textio::list_item items[] = {
      std::span<char>(stnid), std::span<char>(filename), lon, lat, std::span<char>(datum), conv};
  for (auto _ : state) {
    textio::record_input in(record);
    benchmark::DoNotOptimize(textio::read_list(in, items));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(station_record);

// The six values of a data line, as the line conversion hands them over (trailing blanks cut).
void data_values(benchmark::State& state) {
  constexpr std::string_view record = "13 1.25 6.0 270 8.5 0.42";
  six_values values;
  const std::span<const textio::list_item> items = values.items;
  for (auto _ : state) {
    textio::record_input in(record);
    benchmark::DoNotOptimize(textio::read_list(in, items));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(data_values);

// The same six values, each taken by the scanner of plain values that data lines take first.
void data_values_plain(benchmark::State& state) {
  static constexpr char record[] = "13 1.25 6.0 270 8.5 0.42";
  for (auto _ : state) {
    const char* p = record;
    for (int i = 0; i < 6; ++i) {
      const textio::plain_value v = textio::scan_plain_value(p);
      double value = 0;
      benchmark::DoNotOptimize(v.to_real(value));
      benchmark::DoNotOptimize(value);
      p = *v.end == ' ' ? v.end + 1 : v.end;
    }
  }
}
BENCHMARK(data_values_plain);

// A whole data line converted: date fields, six values, cleaning and offset.
void data_line(benchmark::State& state) {
  constexpr std::string_view line = "1/15/2010 13 1.25 6.0 270 8.5 0.42";
  convert::data_line record;
  for (auto _ : state) {
    convert::convert_line(line, 0.1, record);
    benchmark::DoNotOptimize(record);
  }
}
BENCHMARK(data_line);

// The plain shape of a data line read by its own scan, without the general path's cuts.
void data_line_plain(benchmark::State& state) {
  constexpr std::string_view line = "1/15/2010 13 1.25 6.0 270 8.5 0.42";
  convert::data_line record;
  for (auto _ : state) {
    benchmark::DoNotOptimize(convert::parse_plain_line(line, record));
    benchmark::DoNotOptimize(record);
  }
}
BENCHMARK(data_line_plain);

// The floor under data_values: the same characters only peeked and taken, nothing converted.
void data_values_source_only(benchmark::State& state) {
  constexpr std::string_view record = "13 1.25 6.0 270 8.5 0.42";
  for (auto _ : state) {
    textio::record_input in(record);
    int sum = 0;
    for (int c = in.peek(); c != textio::record_input::end_of_data; c = in.peek()) {
      sum += c;
      in.take();
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(data_values_source_only);

// The same values at the head of the full 1000-character value list, blanks and all.
void data_values_padded(benchmark::State& state) {
  std::string record = "13 1.25 6.0 270 8.5 0.42";
  record.resize(1000, ' ');
  six_values values;
  const std::span<const textio::list_item> items = values.items;
  for (auto _ : state) {
    textio::record_input in(record);
    benchmark::DoNotOptimize(textio::read_list(in, items));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(data_values_padded);

// Reals that miss the fast path: 17 significant digits and an exponent.
void long_reals(benchmark::State& state) {
  constexpr std::string_view record = "0.12345678901234567 6.02214076e23 -1.7976931348623157d308";
  double a = 0;
  double b = 0;
  double c = 0;
  const textio::list_item items[] = {a, b, c};
  for (auto _ : state) {
    textio::record_input in(record);
    benchmark::DoNotOptimize(textio::read_list(in, items));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(long_reals);

void i10_field(benchmark::State& state) {
  constexpr std::string_view field = "      2010";
  std::int32_t year = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(textio::read_i10(field, year));
    benchmark::DoNotOptimize(year);
  }
}
BENCHMARK(i10_field);

}  // namespace
