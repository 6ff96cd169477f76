// SPDX-License-Identifier: Apache-2.0
#pragma once

// The writer thread: a second thread that takes the records of the outputs through a bounded
// ring and performs every write in their order, so that the converting thread goes on while the
// system copies the blocks; the pace rule (pace_rule.h) tells when it no longer pays.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <thread>

#include "platform/wake_counter.h"
#include "textio/pace_rule.h"
#include "textio/record_output.h"
#include "textio/record_set.h"

namespace textio {

/// A second thread that takes the records of the outputs and performs every write, so that the
/// converting thread goes on while the system copies the blocks. Records travel in order through
/// a bounded ring that only one thread writes and only the other reads; the writer applies them
/// to the outputs in that order, so every write happens as it would without the thread, at the
/// same bytes. While it runs, the outputs are its own: the other thread touches them only after
/// `drain`, which also reports a refusal the writer met. It also closes the descriptors handed
/// to it, in their place among the records.
class write_behind {
 public:
  /// The outputs by channel number; a record for a channel without one is a logic error.
  using output_table = std::span<record_output* const>;

  /// Starts the writer for `outputs`; nullptr when the thread or the ring's memory cannot be had,
  /// and the caller writes inline. The ring's positions count from `first_position`, which
  /// matters only to a test of their wrap-around.
  static std::unique_ptr<write_behind> start(output_table outputs,
                                             std::uint32_t first_position = 0);

  /// Stops and joins the writer; a refusal not yet reported by `drain` or `finish` is dropped.
  ~write_behind();

  write_behind(const write_behind&) = delete;
  write_behind& operator=(const write_behind&) = delete;

  /// Hands over `chars` as one record for output `channel` (record_output::write_record). A
  /// refusal the writer met before stops the run here or at a later call.
  void record(int channel, std::string_view chars);

  /// The most characters of a record that goes through the ring; the writer has written
  /// everything before a larger one when the caller writes it itself.
  static constexpr std::size_t largest_record = 16 * 1024;

  /// The most bytes of the state a record set is built from.
  static constexpr std::size_t largest_state = largest_record_set_state;

  /// Hands over the record set of `count` records (at most largest_record_set) of
  /// `record_size` characters, one for each channel from `first_channel` on. The writer builds
  /// them all in place with one call of `build`, from the ring's copy of the `state_size` bytes
  /// at `state` (at most `largest_state`, of a trivially copyable type aligned to at most 16):
  /// records that share most of their characters travel once, in few bytes.
  void record_set(int first_channel, std::size_t count, std::size_t record_size,
                  record_builder build, const void* state, std::size_t state_size);

  /// Hands the records over at once, not when enough of them have gathered: for output that a
  /// person watches line by line.
  void hand_over_now() { publish(); }

  /// The most descriptors handed over by `close_file` that the writer may not yet have closed.
  static constexpr std::size_t most_pending_closes = 64;

  /// Hands over the open descriptor `fd`, which the writer closes in its place among the
  /// records, also after a refusal and when it stops: the descriptor is the writer's from here
  /// on. With `most_pending_closes` of them not yet closed, waits until the writer has closed the
  /// oldest. A refusal the writer met before stops the run here or at a later call.
  void close_file(int fd);

  /// True when a descriptor handed over by `close_file` may not yet be closed.
  bool closes_pending();

  /// Waits until the writer has applied every record handed over; the outputs are the caller's
  /// until the next record. A refusal the writer met stops the run here: the writer is then
  /// finished, and the outputs hold what they held when it stopped.
  void drain();

  /// Drains and ends the writer; a refusal it met stops the run here.
  void finish();

  /// False once the writer has been seen not to pay (pace_rule): in two samples of a quarter
  /// of a second in a row, the converting thread got less than 3/4 of the time passed as CPU
  /// time, so it mostly waited for a CPU (the threads took turns on one, another busy process,
  /// a CPU quota that the start could not see). The caller may then finish the writer and write
  /// inline.
  bool pays() const noexcept { return pace_.pays(); }

 private:
  write_behind(output_table outputs, std::uint32_t first_position);
  /// Room for a message of `size` bytes (head included) at the ring's write position.
  char* reserve(std::size_t size);
  /// Hands over the message of `size` bytes at the write position.
  void commit(std::size_t size);
  void publish();
  /// Ends the writer thread, whatever it met; its failure stays in `failure_`.
  void stop();
  void rethrow_failure();
  /// The writer thread: applies the messages until the stop message.
  void write_messages() noexcept;
  /// Applies the record or record set of the message at `message` to the outputs.
  void apply(const char* message);
  /// Counts the closes that end at or before ring position `consumed` as done.
  void retire_closes(std::uint32_t consumed);
  /// At a publication: ends the pace rule's sample when it is due.
  void look_at_pace() noexcept;
  /// Waits until the writer's consumed position differs from `consumed`, and returns it; the
  /// time waited is left out of the pace rule's sample.
  std::uint32_t wait_for_writer(std::uint32_t consumed) noexcept;

  static constexpr std::size_t cache_line = 64;

  output_table outputs_;
  std::unique_ptr<char[]> ring_;  // aligned as new aligns, to 16 bytes at least
  std::thread thread_;

  // The converting thread's side, on a line of its own: the writer reads the fields above for
  // every message, and a line that the other core keeps writing would have to travel each time.
  alignas(cache_line) std::uint32_t head_;  // where its next message goes
  std::uint32_t published_seen_;            // the last value it published
  std::uint32_t free_until_;                // positions below this are known to be free
  std::uint32_t closes_handed_ = 0;         // close messages handed over
  std::uint32_t closes_done_ = 0;           // of them, the ones known to be applied
  // Where each close message not known to be applied ends, by its count modulo the bound: the
  // writer has closed it once its consumed position has passed there.
  std::array<std::uint32_t, most_pending_closes> close_ends_{};
  pace_rule pace_;  // whether the writer pays, from the converting thread's CPU time

  // Counters each written by one side and read by the other, on lines of their own: a counter
  // the other core polls on the line of one this core updates slows both.
  alignas(cache_line) platform::wake_counter published_;  // end of the handed-over bytes
  alignas(cache_line) platform::wake_counter consumed_;   // end of the applied bytes
  // The writer's CPU time up to its last report of `consumed_`, in nanoseconds, for the rule.
  std::atomic<std::int64_t> writer_cpu_{0};
  alignas(cache_line) std::atomic<bool> failed_{false};
  std::exception_ptr failure_;  // set by the writer before `failed_`; read after the join
  std::string set_aside_;       // the writer's: a record set that does not fit its blocks
};

}  // namespace textio
