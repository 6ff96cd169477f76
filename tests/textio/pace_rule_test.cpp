// SPDX-License-Identifier: Apache-2.0
#include "textio/pace_rule.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace textio {
namespace {

constexpr std::int64_t ms = 1'000'000;  // nanoseconds

/// One stretch of a run, as the clocks see it: the time that passes, the CPU time the
/// converting thread and the writer get in it, and the converting thread's waits for the writer
/// (each with the writer's CPU time during it).
struct stretch {
  std::int64_t passed;
  std::int64_t cpu;
  std::int64_t writer_cpu;
  std::int64_t wait = 0;
  std::int64_t writer_cpu_in_wait = 0;
};

/// Drives the rule with a fake clock over `stretches`, looking at it after each as the writer
/// does at a publication; the verdicts as a string: '+' pays, '-' does not, '.' no sample ended.
std::string verdicts(const std::vector<stretch>& stretches, std::int64_t cpu_tick = 0) {
  std::int64_t now = 1'000 * ms;  // a steady clock starts anywhere
  std::int64_t cpu = 70 * ms;     // the thread did work before the writer started
  std::int64_t writer_cpu = 0;
  // A CPU clock that moves in ticks (Windows) shows the time of the last tick.
  const auto shown = [&](std::int64_t t) { return cpu_tick == 0 ? t : t / cpu_tick * cpu_tick; };
  pace_rule rule(now, shown(cpu), writer_cpu);
  std::string seen;
  for (const stretch& s : stretches) {
    now += s.passed;
    cpu += s.cpu;
    writer_cpu += s.writer_cpu;
    if (s.wait != 0) rule.waited(s.wait, s.writer_cpu_in_wait);
    if (!rule.sample_due(now)) {
      seen += '.';
      continue;
    }
    seen += rule.end_sample(now, shown(cpu), writer_cpu) ? '+' : '-';
  }
  return seen;
}

struct row {
  std::string_view what;
  std::vector<stretch> stretches;
  std::string_view expected;
};

TEST(pace_rule, decides_from_the_converting_threads_cpu_time) {
  const row rows[] = {
      {"two free CPUs: each thread gets the time passed",
       {{250 * ms, 250 * ms, 240 * ms},
        {250 * ms, 245 * ms, 250 * ms},
        {250 * ms, 250 * ms, 200 * ms}},
       "+++"},
      {"one CPU shared by the two: the converting thread gets half",
       {{250 * ms, 125 * ms, 120 * ms}, {250 * ms, 130 * ms, 115 * ms}},
       "+-"},
      {"beside a busy process on one CPU: a third each",
       {{300 * ms, 100 * ms, 100 * ms},
        {300 * ms, 100 * ms, 100 * ms},
        {300 * ms, 100 * ms, 100 * ms}},
       "+--"},
      {"one low sample between good ones decides nothing",
       {{250 * ms, 100 * ms, 100 * ms},
        {250 * ms, 250 * ms, 200 * ms},
        {250 * ms, 100 * ms, 100 * ms},
        {250 * ms, 250 * ms, 250 * ms}},
       "++++"},
      {"the verdict holds once given",
       {{250 * ms, 100 * ms, 100 * ms},
        {250 * ms, 100 * ms, 100 * ms},
        {250 * ms, 250 * ms, 250 * ms}},
       "+--"},
      {"samples shorter than a quarter of a second decide nothing",
       {{100 * ms, 10 * ms, 10 * ms},
        {100 * ms, 10 * ms, 10 * ms},
        {49 * ms, 5 * ms, 5 * ms},
        {1 * ms, 0, 0},
        {249 * ms, 20 * ms, 20 * ms},
        {1 * ms, 0, 0}},
       "...+.-"},
      {"just at 3/4 pays, just below does not",
       {{400 * ms, 300 * ms, 0}, {400 * ms, 299 * ms, 0}, {400 * ms, 299 * ms, 0}},
       "++-"},
      {"a writer blocked in write(): the converting thread waits, and neither uses a CPU",
       {{250 * ms, 50 * ms, 5 * ms, 200 * ms, 5 * ms},
        {250 * ms, 40 * ms, 2 * ms, 210 * ms, 2 * ms},
        {250 * ms, 40 * ms, 2 * ms, 210 * ms, 2 * ms}},
       "+++"},
      {"a wait while the writer works on the same CPU is no idle wait",
       {{250 * ms, 125 * ms, 125 * ms, 125 * ms, 125 * ms},
        {250 * ms, 125 * ms, 125 * ms, 125 * ms, 125 * ms}},
       "+-"},
      {"side by side: a writer with more to do than the converting thread on two CPUs",
       {{250 * ms, 150 * ms, 250 * ms, 100 * ms, 100 * ms},
        {250 * ms, 150 * ms, 250 * ms, 100 * ms, 100 * ms}},
       "++"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(verdicts(r.stretches), r.expected);
  }
}

TEST(pace_rule, a_cpu_clock_in_ticks_of_a_sixtyfourth_of_a_second) {
  // Windows counts CPU time in ticks of 15.625 ms: over a quarter of a second a thread that
  // runs all the time is seen at 15 or 16 ticks, never below 3/4.
  constexpr std::int64_t tick = 15'625'000;
  std::vector<stretch> busy;
  for (std::int64_t start = 0; start < 16; ++start)
    busy.push_back({251 * ms + start * ms, 251 * ms + start * ms, 200 * ms});
  EXPECT_EQ(verdicts(busy, tick), std::string(16, '+'));
  std::vector<stretch> shared;
  for (int i = 0; i < 4; ++i) shared.push_back({260 * ms, 130 * ms, 130 * ms});
  EXPECT_EQ(verdicts(shared, tick), "+---");
}

}  // namespace
}  // namespace textio
