// SPDX-License-Identifier: Apache-2.0
#include "platform/waits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>

namespace platform {
namespace {

TEST(waits, a_change_followed_by_a_wake_is_never_missed) {
  // Two threads take turns on two words with nothing but the system's wait between them: each
  // sleeps until the other's change, which comes at any point of its look and its sleep. A lost
  // wake-up hangs the test.
  constexpr std::uint32_t rounds = 20'000;
  std::atomic<std::uint32_t> ping{0};
  std::atomic<std::uint32_t> pong{0};
  const auto wait_for = [](const std::atomic<std::uint32_t>& word, std::uint32_t value) {
    for (std::uint32_t seen = word.load(); seen != value; seen = word.load()) {
      sleep_while(word, seen);
    }
  };
  std::thread other([&] {
    for (std::uint32_t i = 1; i <= rounds; ++i) {
      wait_for(ping, i);
      pong.store(i);
      wake_one(pong);
    }
  });
  for (std::uint32_t i = 1; i <= rounds; ++i) {
    ping.store(i);
    wake_one(ping);
    wait_for(pong, i);
  }
  other.join();
  EXPECT_EQ(pong.load(), rounds);
}

TEST(waits, a_word_that_no_longer_holds_the_value_returns_at_once) {
  std::atomic<std::uint32_t> word{5};
  sleep_while(word, 4);  // would hang if it slept
  wake_one(word);        // nobody sleeps: nothing happens
  EXPECT_EQ(word.load(), 5u);
}

}  // namespace
}  // namespace platform
