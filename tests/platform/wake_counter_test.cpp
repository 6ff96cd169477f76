// SPDX-License-Identifier: Apache-2.0
#include "platform/wake_counter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>

namespace platform {
namespace {

TEST(wake_counter, a_ping_pong_loses_no_wake_up) {
  // Each side waits for the other's move: a lost wake-up hangs the test. Some of the round
  // trips find the other side awake and looking, some asleep.
  constexpr std::uint32_t round_trips = 100'000;
  wake_counter ping;
  wake_counter pong;
  std::thread other([&] {
    for (std::uint32_t seen = 0; seen != round_trips;) {
      seen = ping.wait_for_change(seen, pong);
      pong.advance(seen);
    }
  });
  for (std::uint32_t i = 1; i <= round_trips; ++i) {
    ping.advance(i);
    std::uint32_t answer = i - 1;
    while (answer != i) answer = pong.wait_for_change(answer, ping);
  }
  other.join();
  EXPECT_EQ(pong.load(), round_trips);
}

TEST(wake_counter, a_waiter_sleeps_until_the_other_side_moves_and_sees_what_it_wrote) {
  // The mover takes far longer than the look before sleeping: the waiter sleeps, says so, and
  // is woken by the advance.
  wake_counter moved(7);
  wake_counter idle;
  int payload = 0;
  std::thread mover([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    payload = 42;
    moved.advance(8);
  });
  EXPECT_EQ(moved.wait_for_change(7, idle), 8u);
  EXPECT_EQ(payload, 42);
  EXPECT_FALSE(moved.sleeping());
  mover.join();
}

TEST(wake_counter, positions_wrap_around) {
  wake_counter at(0xFFFF'FFFFu);
  wake_counter idle;
  std::thread mover([&] { at.advance(0); });
  EXPECT_EQ(at.wait_for_change(0xFFFF'FFFFu, idle), 0u);
  mover.join();
}

}  // namespace
}  // namespace platform
