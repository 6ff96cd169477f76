// SPDX-License-Identifier: Apache-2.0
#pragma once

// The wake counter: a position that one thread advances and another waits to see move, built on
// the system's wait of waits.h. The writer thread and the converting thread hand the ring's
// positions over through two of them.

#include <atomic>
#include <cstdint>

namespace platform {

/// A position that one thread advances and another waits to see move: the handing-over of a
/// producer and a consumer. A waiter looks again and again for a short time while the other
/// thread is awake, then sleeps in the system's own wait; it says that it sleeps, so that an
/// advance wakes it only then and costs no system call otherwise.
class wake_counter {
 public:
  explicit wake_counter(std::uint32_t start = 0) noexcept : value_(start) {}

  wake_counter(const wake_counter&) = delete;
  wake_counter& operator=(const wake_counter&) = delete;

  /// The current value; what the advancing thread wrote before it is visible.
  std::uint32_t load() const noexcept { return value_.load(std::memory_order_acquire); }

  /// Makes `value` the current value and wakes the waiter if it sleeps.
  void advance(std::uint32_t value) noexcept {
    // Both sequentially consistent, as the waiter's flag and look in `wait_for_change`: either
    // the waiter sees the new value, or this sees its flag and wakes it.
    value_.store(value);
    if (sleeping_.load()) wake();
  }

  /// Returns once the value differs from `seen` (and returns it). While `other`, the counter
  /// the other thread waits on, shows that thread awake, it looks again for up to `spin_time`
  /// microseconds: the other thread is then about to advance this one, and sleeping and being
  /// woken costs both a system call. A thread that sleeps gives its CPU to the other.
  std::uint32_t wait_for_change(std::uint32_t seen, const wake_counter& other) noexcept;

  /// True while the waiter sleeps, or is about to.
  bool sleeping() const noexcept { return sleeping_.load(std::memory_order_relaxed); }

  /// How long a waiter looks before it sleeps, in microseconds.
  static constexpr int spin_time = 20;

 private:
  void wake() noexcept;

  std::atomic<std::uint32_t> value_;
  std::atomic<bool> sleeping_{false};
};

}  // namespace platform
