// SPDX-License-Identifier: Apache-2.0
// Field writers on the per-line paths: the 4-decimal field runs four times per data line (from
// the digits the line carried, or from the double), the record line once per series file, the
// free-form real twice per station line.

#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "textio/fixed_fields.h"
#include "textio/free_form_writer.h"

namespace {

/// Observations as they come: a few decimals, mostly small, some missing markers.
std::vector<double> quantities() {
  // The fixed seed gives the same values in every run, so timings stay comparable. The size must
  // remain 4096, a power of two, because the benchmarks wrap their index with `& 4095`.
  std::mt19937_64 random(1);
  std::vector<double> values(4096);
  for (double& v : values) {
    const auto draw = random() % 100;
    // Draws 0 to 4 of 100 give the missing marker. The rest run from -2.000 to 397.999 in steps of
    // 0.001: a remainder of 1500 gives -0.5.
    v = draw < 5 ? -999.0 : static_cast<double>(random() % 400000) / 1000.0 - 2.0;
  }
  return values;
}

/// Coordinates and offsets of station lines, and the exponent forms of odd values.
std::vector<double> reals() {
  std::mt19937_64 random(2);
  std::vector<double> values(4096);
  for (double& v : values) {
    const auto draw = random() % 10;
    // The divisor is one above the largest remainder, so `unit` stays in [0, 1).
    const double unit = static_cast<double>(random() % 1000000007) / 1000000007.0;
    // Of ten draws, four span -180 to 180, three -90 to 90, two lie below 0.001 and one reaches
    // towards 1e20.
    v = draw < 4   ? unit * 360.0 - 180.0
        : draw < 7 ? unit * 180.0 - 90.0
        : draw < 9 ? unit * 1e-3
                   : unit * 1e20;
  }
  return values;
}

void bm_free_form_real(benchmark::State& state) {
  const std::vector<double> values = reals();
  std::size_t i = 0;
  for (auto _ : state) {
    auto field = textio::free_form_real(values[i++ & 4095]);
    benchmark::DoNotOptimize(field);
  }
}
BENCHMARK(bm_free_form_real);

void bm_fixed_real(benchmark::State& state) {
  const std::vector<double> values = quantities();
  std::array<char, 14> field;
  std::size_t i = 0;
  for (auto _ : state) {
    textio::fixed_real(values[i++ & 4095], field);
    benchmark::DoNotOptimize(field);
  }
}
BENCHMARK(bm_fixed_real);

/// Counts of ten-thousandths as a line's digits carry them: mostly below 10^6 (an integer part
/// below 100), some to 10^8 and beyond, either sign.
struct carried {
  bool negative;
  std::uint64_t scaled;
};
std::vector<carried> carried_counts() {
  std::mt19937_64 random(3);
  std::vector<carried> counts(4096);
  for (carried& c : counts) {
    const auto draw = random() % 100;
    c = {random() % 4 == 0, draw < 90   ? random() % 1'000'000
                            : draw < 98 ? random() % 100'000'000
                                        : random() % 1'000'000'000'000};
  }
  return counts;
}

void bm_fixed_scaled(benchmark::State& state) {
  const std::vector<carried> counts = carried_counts();
  std::array<char, 14> field;
  std::size_t i = 0;
  for (auto _ : state) {
    const carried& c = counts[i++ & 4095];
    textio::fixed_scaled(c.negative, c.scaled, field);
    benchmark::DoNotOptimize(field);
  }
}
BENCHMARK(bm_fixed_scaled);

void bm_fixed_int(benchmark::State& state) {
  std::array<char, 7> field;
  // Unsigned, so that the product below wraps modulo 2^32. The shift keeps its top 11 bits, 0 to
  // 2047 in scattered order: 0, 1, 2 give 0, 1265, 483.
  std::uint32_t i = 0;
  for (auto _ : state) {
    // Dates and times: one to four digits.
    const auto n = static_cast<std::int32_t>((i++ * 2654435761u) >> 21);
    textio::fixed_int(n, field);
    benchmark::DoNotOptimize(field);
  }
}
BENCHMARK(bm_fixed_int);

void bm_record_line(benchmark::State& state) {
  const std::vector<double> values = quantities();
  std::array<char, 56> record;
  // The static extent lets `subspan<offset, count>` yield fixed-size fields checked at compile
  // time; six of 7 and one of 14 fill the 56 characters.
  const std::span<char, 56> line(record);
  std::size_t i = 0;
  for (auto _ : state) {
    // Taken before `i` advances in the last field. For 4095 the month is 4, the day 8 and the hour
    // 15.
    const auto n = static_cast<std::int32_t>(i & 4095);
    textio::fixed_int(2011, line.subspan<0, 7>());
    textio::fixed_int(1 + n % 12, line.subspan<7, 7>());
    textio::fixed_int(1 + n % 28, line.subspan<14, 7>());
    textio::fixed_int(n % 24, line.subspan<21, 7>());
    textio::fixed_int(0, line.subspan<28, 7>());
    textio::fixed_int(0, line.subspan<35, 7>());
    textio::fixed_real(values[i++ & 4095], line.subspan<42, 14>());
    benchmark::DoNotOptimize(record);
  }
}
BENCHMARK(bm_record_line);

void bm_station_line(benchmark::State& state) {
  const std::vector<double> values = reals();
  const std::string stnid = "STN7";
  std::string record;
  std::size_t i = 0;
  for (auto _ : state) {
    record.clear();
    // Built inside the loop, so wrapping the items is timed too. The mask follows the addition, so
    // index 4095 pairs with 0.
    const std::array<textio::out_item, 3> items = {textio::out_item(stnid),
                                                   textio::out_item(values[i & 4095]),
                                                   textio::out_item(values[(i + 1) & 4095])};
    textio::append_free_form(record, items);
    benchmark::DoNotOptimize(record.data());
    ++i;
  }
}
BENCHMARK(bm_station_line);

}  // namespace
