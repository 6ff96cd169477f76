// SPDX-License-Identifier: Apache-2.0
// The waits on POSIX systems: a futex on Linux, a mutex and a condition variable elsewhere.
// std::atomic::wait is not used: off Linux, this compiler's library has lost wake-ups in it.
#include "platform/waits.h"

#if defined(__linux__) && !defined(ZAD2VORNE_PORTABLE_WAITS)
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>
#else
#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#endif

namespace platform {

#if defined(__linux__) && !defined(ZAD2VORNE_PORTABLE_WAITS)
static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t) &&
                  std::atomic<std::uint32_t>::is_always_lock_free,
              "a futex waits on the atomic's own four bytes");

void sleep_while(const std::atomic<std::uint32_t>& word, std::uint32_t seen) noexcept {
  // Returns at once when the word no longer holds `seen`, and on a signal.
  ::syscall(SYS_futex, reinterpret_cast<const std::uint32_t*>(&word), FUTEX_WAIT_PRIVATE, seen,
            nullptr, nullptr, 0);
}

void wake_one(std::atomic<std::uint32_t>& word) noexcept {
  ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE_PRIVATE, 1, nullptr,
            nullptr, 0);
}
#else
namespace {

/// A sleeping place: the words share a few of them by their address, so a wake-up goes to every
/// sleeper of its place, and each looks at its own word again.
struct place {
  std::mutex lock;
  std::condition_variable woken;
};

std::array<place, 16> places;

place& place_of(const void* word) noexcept {
  const auto address = reinterpret_cast<std::uintptr_t>(word);
  return places[(address / alignof(std::atomic<std::uint32_t>)) % places.size()];
}

}  // namespace

void sleep_while(const std::atomic<std::uint32_t>& word, std::uint32_t seen) noexcept {
  // The word is looked at under the place's lock, and the waker takes that lock after its change
  // and before its notify: either this sees the change, or it sleeps before the notify comes.
  place& p = place_of(&word);
  std::unique_lock<std::mutex> held(p.lock);
  if (word.load() == seen) p.woken.wait(held);
}

void wake_one(std::atomic<std::uint32_t>& word) noexcept {
  place& p = place_of(&word);
  { const std::lock_guard<std::mutex> held(p.lock); }
  p.woken.notify_all();
}
#endif

}  // namespace platform
