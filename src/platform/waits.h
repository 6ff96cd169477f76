// SPDX-License-Identifier: Apache-2.0
#pragma once

// The system's wait for a word of memory to change: one thread sleeps until another changes the
// word and wakes it. The wake counter (wake_counter.h) builds the hand-over between the two
// threads of a run on it. One implementation per system: a futex on Linux, WaitOnAddress on
// Windows (waits_windows.cpp), a mutex and a condition variable on other POSIX systems, and on
// Linux too when the build defines ZAD2VORNE_PORTABLE_WAITS (waits_posix.cpp).

#include <atomic>
#include <cstdint>

namespace platform {

/// Sleeps while `word` holds `seen`, until `wake_one` is called on it; may also return early
/// for no reason, so the caller looks at the word again. A change of the word made before the
/// `wake_one` that follows it is never missed.
void sleep_while(const std::atomic<std::uint32_t>& word, std::uint32_t seen) noexcept;

/// Wakes a thread sleeping in `sleep_while` on `word`, if there is one; the caller has changed
/// the word before.
void wake_one(std::atomic<std::uint32_t>& word) noexcept;

}  // namespace platform
