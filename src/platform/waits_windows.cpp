// SPDX-License-Identifier: Apache-2.0
// The waits on Windows: WaitOnAddress and WakeByAddressSingle (Windows 8 and later).
#include "platform/waits.h"

#include <windows.h>

namespace platform {

static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t) &&
                  std::atomic<std::uint32_t>::is_always_lock_free,
              "WaitOnAddress waits on the atomic's own four bytes");

void sleep_while(const std::atomic<std::uint32_t>& word, std::uint32_t seen) noexcept {
  // Returns at once when the word no longer holds `seen`, and may return spuriously.
  ::WaitOnAddress(const_cast<std::atomic<std::uint32_t>*>(&word), &seen, sizeof seen, INFINITE);
}

void wake_one(std::atomic<std::uint32_t>& word) noexcept { ::WakeByAddressSingle(&word); }

}  // namespace platform
