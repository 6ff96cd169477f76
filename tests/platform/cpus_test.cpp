// SPDX-License-Identifier: Apache-2.0
#include "platform/cpus.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

namespace platform {
namespace {

TEST(cpus, at_least_one_cpu_is_usable) { EXPECT_GE(usable_cpus(), 1); }

TEST(cpus, the_cpu_clocks_move_with_the_work_of_the_thread) {
  // Work until the thread's clock has moved by a tenth of a second (on Windows some ticks of
  // 15.6 ms); the process's clock counts it too. A clock that stands still ends the loop after
  // ten seconds.
  const std::int64_t thread_start = thread_cpu_nanoseconds();
  const std::int64_t process_start = process_cpu_nanoseconds();
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  volatile std::uint64_t sink = 0;
  while (thread_cpu_nanoseconds() - thread_start < 100'000'000 &&
         std::chrono::steady_clock::now() < give_up) {
    for (int i = 0; i < 100'000; ++i) sink = sink + static_cast<std::uint64_t>(i);
  }
  const std::int64_t thread_used = thread_cpu_nanoseconds() - thread_start;
  const std::int64_t process_used = process_cpu_nanoseconds() - process_start;
  EXPECT_GE(thread_used, 100'000'000);
  // The two clocks are read at different moments and tick apart, wine's process clock by more
  // than a tick on a busy machine (80 ms against the thread's 100 ms seen): that it moved with
  // the work is what counts.
  EXPECT_GE(process_used, thread_used / 2);
}

}  // namespace
}  // namespace platform
