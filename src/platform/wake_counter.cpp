// SPDX-License-Identifier: Apache-2.0
#include "platform/wake_counter.h"

#include <chrono>

#include "platform/waits.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {

std::uint32_t wake_counter::wait_for_change(std::uint32_t seen,
                                            const wake_counter& other) noexcept {
  using clock = std::chrono::steady_clock;
  // The clock is read once every 64 looks: about a microsecond of pauses, against a read that
  // costs a few dozen nanoseconds.
  const clock::time_point until = clock::now() + std::chrono::microseconds(spin_time);
  while (!other.sleeping()) {
    for (int looks = 0; looks < 64; ++looks) {
      const std::uint32_t now = load();
      if (now != seen) return now;
#if defined(__SSE2__)
      _mm_pause();
#endif
    }
    if (clock::now() >= until) break;
  }
  sleeping_.store(true);
  std::uint32_t now = value_.load();
  while (now == seen) {
    sleep_while(value_, seen);
    now = value_.load();
  }
  sleeping_.store(false, std::memory_order_relaxed);
  return now;
}

void wake_counter::wake() noexcept { wake_one(value_); }

}  // namespace platform
