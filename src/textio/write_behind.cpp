// SPDX-License-Identifier: Apache-2.0
#include "textio/write_behind.h"

#include <chrono>
#include <cstring>
#include <new>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "platform/cpus.h"
#include "platform/files.h"

namespace textio {
namespace {

// 1 MiB: about 8,000 data lines of slack. The writer writes the five series files' blocks one
// after another, as they fill at nearly the same line, and the converting thread must be able to
// go on meanwhile: 1.25 MiB of output is about 4,500 lines.
constexpr std::uint32_t ring_size = 1024 * 1024;
constexpr std::uint32_t ring_mask = ring_size - 1;
static_assert((ring_size & ring_mask) == 0, "positions wrap by masking");

// The counters are published every 64 KiB, not every message: each publication moves a cache
// line from one core to the other, and wakes the other thread when it sleeps, which costs a
// system call on each side.
constexpr std::uint32_t publish_step = ring_size / 16;

/// The steady clock in nanoseconds, as the pace rule takes it.
std::int64_t steady_nanoseconds() noexcept {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Messages start at multiples of 16 bytes, so a head never straddles the ring's end.
constexpr std::uint32_t message_alignment = 16;

constexpr std::uint32_t aligned(std::size_t size) {
  return static_cast<std::uint32_t>((size + message_alignment - 1) & ~(message_alignment - 1));
}

struct message_head {
  enum class kind : std::uint32_t { record, record_set, close_file, wrap, stop };
  kind what;
  std::int32_t channel;  // the first channel of a record set, the descriptor of a close_file
  std::uint32_t size;    // the record's characters, or the bytes of a record set's state
  std::uint32_t count;   // records of a record set
};

/// What follows the head of a record set, before its state.
struct set_recipe {
  record_builder build;
  std::size_t record_size;
};
static_assert(sizeof(set_recipe) == 16);
static_assert(sizeof(message_head) == message_alignment);
static_assert(write_behind::largest_record + message_alignment <= ring_size / 4);
static_assert(write_behind::largest_state + 2 * message_alignment <= ring_size / 4);

}  // namespace

std::unique_ptr<write_behind> write_behind::start(output_table outputs,
                                                  std::uint32_t first_position) {
  try {
    std::unique_ptr<write_behind> writer(new write_behind(outputs, first_position));
    writer->thread_ = std::thread([w = writer.get()] { w->write_messages(); });
    return writer;
  } catch (const std::bad_alloc&) {
    return nullptr;
  } catch (const std::system_error&) {
    return nullptr;
  }
}

write_behind::write_behind(output_table outputs, std::uint32_t first_position)
    : outputs_(outputs),
      ring_(new char[ring_size]),
      head_(first_position),
      published_seen_(first_position),
      free_until_(first_position + ring_size),
      // Made on the converting thread, which hands the records over: its CPU time is the rule's.
      pace_(steady_nanoseconds(), platform::thread_cpu_nanoseconds(), 0),
      published_(first_position),
      consumed_(first_position) {}

write_behind::~write_behind() { stop(); }

char* write_behind::reserve(std::size_t size) {
  const std::uint32_t offset = head_ & ring_mask;
  // A message that would cross the end starts the ring afresh: a wrap head fills the rest.
  const std::uint32_t skip = offset + size > ring_size ? ring_size - offset : 0;
  const auto needed = static_cast<std::uint32_t>(skip + size);
  while (static_cast<std::int32_t>(free_until_ - (head_ + needed)) < 0) {
    std::uint32_t consumed = consumed_.load();
    if (static_cast<std::int32_t>(consumed + ring_size - (head_ + needed)) < 0) {
      publish();  // the writer may be waiting for exactly these bytes
      consumed = wait_for_writer(consumed);
    }
    free_until_ = consumed + ring_size;
  }
  if (skip != 0) {
    const message_head wrap{message_head::kind::wrap, 0, 0, 0};
    std::memcpy(ring_.get() + offset, &wrap, sizeof wrap);
    head_ += skip;
  }
  return ring_.get() + (head_ & ring_mask);
}

void write_behind::commit(std::size_t size) {
  head_ += static_cast<std::uint32_t>(size);
  if (head_ - published_seen_ >= publish_step) {
    publish();
    look_at_pace();
    // A refusal stops the run within a few thousand records of it, as it would at once
    // without the writer: what the writer has dropped since is what was never to be written.
    if (failed_.load(std::memory_order_relaxed)) drain();
  }
}

void write_behind::look_at_pace() noexcept {
  // One read of the steady clock per 64 KiB handed over (about 600 data lines); the thread's
  // CPU clock, which costs more, once a sample.
  const std::int64_t now = steady_nanoseconds();
  if (pace_.sample_due(now)) {
    pace_.end_sample(now, platform::thread_cpu_nanoseconds(),
                     writer_cpu_.load(std::memory_order_relaxed));
  }
}

std::uint32_t write_behind::wait_for_writer(std::uint32_t consumed) noexcept {
  const std::int64_t begin = steady_nanoseconds();
  const std::int64_t writer_begin = writer_cpu_.load(std::memory_order_relaxed);
  consumed = consumed_.wait_for_change(consumed, published_);
  pace_.waited(steady_nanoseconds() - begin,
               writer_cpu_.load(std::memory_order_relaxed) - writer_begin);
  return consumed;
}

void write_behind::publish() {
  if (head_ == published_seen_) return;
  published_seen_ = head_;
  published_.advance(head_);
}

void write_behind::record(int channel, std::string_view chars) {
  if (chars.size() > largest_record) {
    drain();
    outputs_[static_cast<std::size_t>(channel)]->write_record(chars);
    return;
  }
  const std::size_t size = sizeof(message_head) + aligned(chars.size());
  char* const at = reserve(size);
  const message_head head{message_head::kind::record, channel,
                          static_cast<std::uint32_t>(chars.size()), 0};
  std::memcpy(at, &head, sizeof head);
  std::memcpy(at + sizeof head, chars.data(), chars.size());
  commit(size);
}

void write_behind::record_set(int first_channel, std::size_t count, std::size_t record_size,
                              record_builder build, const void* state, std::size_t state_size) {
  if (state_size > largest_state) throw std::length_error("record set state too large");
  if (count > largest_record_set) throw std::length_error("record set too large");
  const message_head head{message_head::kind::record_set, first_channel,
                          static_cast<std::uint32_t>(state_size),
                          static_cast<std::uint32_t>(count)};
  const set_recipe recipe{build, record_size};
  const std::size_t size = sizeof head + sizeof recipe + aligned(state_size);
  char* const at = reserve(size);
  std::memcpy(at, &head, sizeof head);
  std::memcpy(at + sizeof head, &recipe, sizeof recipe);
  std::memcpy(at + sizeof head + sizeof recipe, state, state_size);
  commit(size);
}

void write_behind::close_file(int fd) {
  if (!thread_.joinable()) {
    platform::close(fd);  // stopped: nothing reads the ring any more
    return;
  }
  // At the bound, the wait is for the oldest close, not for all: the writer keeps the records
  // after it to write meanwhile.
  while (closes_handed_ - closes_done_ == most_pending_closes) {
    const std::uint32_t consumed = consumed_.load();
    retire_closes(consumed);
    if (closes_handed_ - closes_done_ < most_pending_closes) break;
    publish();  // the writer may not have seen the oldest close yet
    wait_for_writer(consumed);
  }
  const message_head head{message_head::kind::close_file, fd, 0, 0};
  std::memcpy(reserve(sizeof head), &head, sizeof head);
  close_ends_[closes_handed_ % most_pending_closes] = head_ + sizeof head;
  ++closes_handed_;
  // The descriptor is in the ring before anything can throw: the writer closes it whatever
  // comes.
  commit(sizeof head);
}

bool write_behind::closes_pending() {
  retire_closes(consumed_.load());
  return closes_handed_ != closes_done_;
}

void write_behind::retire_closes(std::uint32_t consumed) {
  while (closes_done_ != closes_handed_ &&
         static_cast<std::int32_t>(consumed - close_ends_[closes_done_ % most_pending_closes]) >=
             0) {
    ++closes_done_;
  }
}

void write_behind::drain() {
  if (!thread_.joinable()) return rethrow_failure();
  publish();
  for (std::uint32_t consumed = consumed_.load(); consumed != head_;) {
    consumed = wait_for_writer(consumed);
  }
  free_until_ = head_ + ring_size;
  closes_done_ = closes_handed_;
  if (failed_.load(std::memory_order_acquire)) {
    stop();
    rethrow_failure();
  }
}

void write_behind::finish() {
  drain();
  stop();
  rethrow_failure();
}

void write_behind::stop() {
  if (!thread_.joinable()) return;
  const message_head head{message_head::kind::stop, 0, 0, 0};
  std::memcpy(reserve(sizeof head), &head, sizeof head);
  head_ += sizeof head;
  publish();
  thread_.join();
  closes_done_ = closes_handed_;
}

void write_behind::rethrow_failure() {
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

void write_behind::write_messages() noexcept {
  const std::int64_t cpu_start = platform::thread_cpu_nanoseconds();
  std::uint32_t tail = consumed_.load();  // the next message
  std::uint32_t available = tail;         // the end of the bytes known to be handed over
  std::uint32_t reported = tail;          // the last value published as consumed
  bool failed = false;
  const auto report = [&] {
    reported = tail;
    // Before the position: the converting thread that wakes at it sees the CPU time up to it.
    writer_cpu_.store(platform::thread_cpu_nanoseconds() - cpu_start, std::memory_order_relaxed);
    consumed_.advance(tail);
  };
  for (;;) {
    if (tail == available) {
      available = published_.load();
      if (available == tail) {
        if (reported != tail) report();
        available = published_.wait_for_change(tail, consumed_);
      }
    }
    message_head head;
    std::memcpy(&head, ring_.get() + (tail & ring_mask), sizeof head);
    if (head.what == message_head::kind::stop) {
      tail += sizeof head;
      report();
      return;
    }
    if (head.what == message_head::kind::wrap) {
      tail += ring_size - (tail & ring_mask);
      continue;
    }
    if (head.what == message_head::kind::close_file) {
      // Also after a refusal: the descriptor is the writer's alone. A data file's close, as
      // inline, has nothing to report.
      static_cast<void>(platform::close(head.channel));
    } else if (!failed) {
      // After a refusal nothing more is written, as the run would have stopped there; the
      // messages are still taken, so that the converting thread never waits for room.
      try {
        apply(ring_.get() + (tail & ring_mask));
      } catch (...) {
        failure_ = std::current_exception();
        failed = true;
        failed_.store(true, std::memory_order_release);
      }
    }
    tail += static_cast<std::uint32_t>(sizeof head) + aligned(head.size);
    if (head.what == message_head::kind::record_set) tail += sizeof(set_recipe);
    if (tail - reported >= publish_step) report();
  }
}

void write_behind::apply(const char* message) {
  message_head head;
  std::memcpy(&head, message, sizeof head);
  const char* const payload = message + sizeof head;
  const auto first = static_cast<std::size_t>(head.channel);
  if (head.what == message_head::kind::record) {
    outputs_[first]->write_record({payload, head.size});
    return;
  }
  set_recipe recipe;
  std::memcpy(&recipe, payload, sizeof recipe);
  // The records are built from the state where it lies in the ring: 16-byte aligned, and not
  // handed back for reuse before this returns.
  const char* const state = payload + sizeof recipe;
  write_record_set(
      head.count, recipe.record_size,
      [&](std::size_t i) -> record_output& { return *outputs_[first + i]; },
      [&](std::span<char* const> records) { recipe.build(state, records, recipe.record_size); },
      set_aside_);
}

}  // namespace textio
