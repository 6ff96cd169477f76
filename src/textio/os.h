#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

/// The few services of the operating system that the text layer needs beyond descriptors: how
/// many CPUs the process may use, a wait for a word to change, and a wait for a descriptor to take
/// more output. One implementation per system, chosen at build time.
namespace textio::os {

/// The whole CPUs this process may run on at once: the CPUs its affinity allows, fewer when a
/// CPU quota of its control group allows less; at least 1.
int usable_cpus() noexcept;

/// The CPU time all threads of the process have used so far.
std::chrono::nanoseconds process_cpu_time() noexcept;

/// Sleeps while `word` holds `seen`, until `wake_one` is called on it; may also return early
/// for no reason, so the caller looks at the word again.
void sleep_while(const std::atomic<std::uint32_t>& word, std::uint32_t seen) noexcept;

/// Wakes a thread sleeping in `sleep_while` on `word`, if there is one.
void wake_one(std::atomic<std::uint32_t>& word) noexcept;

/// Waits until `fd` takes more output after a write that would have blocked; 0, or the
/// system's error number when the wait itself fails.
int wait_until_writable(int fd) noexcept;

}  // namespace textio::os
