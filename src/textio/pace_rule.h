// SPDX-License-Identifier: Apache-2.0
#pragma once

// The rule that decides whether the writer thread pays, from the converting thread's own CPU
// time against the time passed, over samples of at least a quarter of a second. A converting
// thread that gets much less than the time passed as CPU time waits for a CPU: the writer and it
// take turns on one, or a busy process or a quota holds it back, and the second thread only
// costs. Two exceptions keep a writer that does pay: the time the converting thread waited for
// a writer that used no CPU meanwhile (blocked in a write, the system holding it back) is left
// out of the time passed, and a sample in which the two threads together got 5/4 of the time
// passed as CPU time ran them side by side. The times are plain nanoseconds, so that a test
// drives the rule with clocks of its own.

#include <cstdint>

namespace textio {

class pace_rule {
 public:
  /// The shortest sample, in nanoseconds: long enough for a CPU clock that moves in ticks of
  /// 15.6 ms (Windows) to be off by less than a tenth.
  static constexpr std::int64_t shortest_sample = 250'000'000;

  /// The share of the time passed (idle waits left out) that the converting thread must get as
  /// CPU time for a sample not to be low: 3/4.
  static constexpr std::int64_t paying_share_num = 3;
  static constexpr std::int64_t paying_share_den = 4;

  /// The share of the time passed that both threads together must get as CPU time to count as
  /// running side by side: 5/4.
  static constexpr std::int64_t side_by_side_num = 5;
  static constexpr std::int64_t side_by_side_den = 4;

  /// Begins the first sample at time `now`, the converting thread having used `cpu` and the
  /// writer `writer_cpu` so far.
  pace_rule(std::int64_t now, std::int64_t cpu, std::int64_t writer_cpu) noexcept
      : start_(now), cpu_start_(cpu), writer_cpu_start_(writer_cpu) {}

  /// Counts a wait of the converting thread for the writer, of `nanoseconds`, in which the
  /// writer used `writer_cpu` nanoseconds of CPU time.
  void waited(std::int64_t nanoseconds, std::int64_t writer_cpu) noexcept {
    if (nanoseconds > writer_cpu) idle_waits_ += nanoseconds - writer_cpu;
  }

  /// True when a sample ending at `now` is long enough to decide on.
  bool sample_due(std::int64_t now) const noexcept { return now - start_ >= shortest_sample; }

  /// Ends the sample at `now`, the converting thread having used `cpu` and the writer
  /// `writer_cpu` so far, and begins the next. Returns `pays()`.
  bool end_sample(std::int64_t now, std::int64_t cpu, std::int64_t writer_cpu) noexcept;

  /// False once two samples in a row were low, for good: the writer is then to be finished. One
  /// low sample alone (a burst of another process, a stall of the system) decides nothing.
  bool pays() const noexcept { return low_in_a_row_ < 2; }

 private:
  std::int64_t start_;
  std::int64_t cpu_start_;
  std::int64_t writer_cpu_start_;
  std::int64_t idle_waits_ = 0;
  int low_in_a_row_ = 0;
};

}  // namespace textio
