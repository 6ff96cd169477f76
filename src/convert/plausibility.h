// SPDX-License-Identifier: Apache-2.0
#pragma once

// The check's plausibility tests: each quantity's values tested for gross range, spikes, rate of
// change and flat lines, and the lines' timing for gaps and order, one data file after another,
// with the summary of what they found in each.

#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "convert/data_line.h"
#include "convert/plausibility_limits.h"
#include "convert/plausibility_warning.h"
#include "convert/record_time.h"

namespace convert {

/// Steps between lines of at most this many hours can be a station's usual step; a longer one is
/// a gap whatever the usual step.
inline constexpr std::int64_t longest_usual_step = 168;

/// Whether the series file writes quantity `quantity` (its index) of `line` as a zero with a
/// minus, "-0.0000".
bool zero_with_minus(const data_line& line, std::size_t quantity);

/// The time of a warning that the tests do not keep (a flat run's first line): that of its line,
/// read again when it is shown.
inline constexpr std::int64_t time_not_kept = no_time + 1;

/// What the tests found in one station's data file, for the summary.
struct plausibility_summary {
  std::int64_t usual_step = 0;   ///< hours; 0 when the station has none
  std::int64_t largest_gap = 0;  ///< hours; 0 when there is no gap
  std::array<std::uint64_t, quantity_names.size()> warnings{};  ///< per quantity
  std::uint64_t time_warnings = 0;  ///< gaps, lines out of order, lines without a time
  std::uint64_t unordered = 0;      ///< lines whose time is not later than the line before's
  std::int64_t first = no_time;     ///< the time of the first line that has one
  std::int64_t last = no_time;      ///< of the last
};

/// The plausibility tests on the values a conversion writes for one data file after another:
/// gross range, spike, rate of change and flat line per quantity, and the timing of the lines.
/// A line without a time (no hour, or a date or hour that does not exist) has its own warning
/// and takes no part in the timing; its values are tested for their range and compared with no
/// neighbour. When the warnings kept are capped, memory stays the same whatever the number of
/// lines, and nothing is allocated or copied for a line without warnings; uncapped, the lines
/// whose step may turn out a gap keep their places and times until the file's usual step is
/// known, at most `kept_gap_lines` of a step when the file can be read again for the rest.
class plausibility_check {
 public:
  /// Warnings shown for one file in a report; the rest are only counted.
  static constexpr std::size_t shown_warnings = 20;
  /// The cap of a check that shows every warning.
  static constexpr std::size_t every_warning = SIZE_MAX;
  /// The lines of each step that a check showing every warning keeps as gap candidates, when
  /// the file can be read again for the rest (`gaps_complete`, `start_gap_read`).
  static constexpr std::size_t kept_gap_lines = 256;

  /// Tests by `limits`, keeping the first `kept` warnings of each file to be shown.
  explicit plausibility_check(const plausibility_limits& limits, std::size_t kept = shown_warnings);

  /// Starts the tests of the data file `file`. Showing every warning, a file that cannot be read
  /// again (`rereadable` false, a pipe) keeps every line that may turn out a gap, any other at
  /// most `kept_gap_lines` of each step.
  void start(std::string_view file, bool rereadable = true);

  /// Tests the data line at `at` with its values as a conversion writes them (cleaned).
  void add(const data_line& line, line_place at);

  /// Marks a line between the lines added that could not be read: no test compares the lines
  /// on either side of it.
  void skip_line();

  /// Ends the file: sets `shown` to its first warnings in the order they are shown (by line,
  /// then `shown_before`), at most the cap, and returns its summary; the summary's counts
  /// include the warnings not kept.
  plausibility_summary finish(std::vector<plausibility_warning>& shown);

  /// The limits tested.
  const plausibility_limits& limits() const { return limits_; }

  /// After `finish`: whether every gap is among the warnings shown, or the cap left some out;
  /// false only when every warning is shown and a step had more lines than were kept.
  bool gaps_complete() const { return gaps_complete_; }

  /// Starts reading the file again for its gaps, after `finish` found them not complete: the
  /// lines are given again as before, to `add_time` and `skip_time`.
  void start_gap_read();
  /// Follows the time of a line read again: a line whose step is a gap is kept.
  void add_time(const data_line& line, line_place at);
  /// Marks a line read again that could not be read, as `skip_line` does.
  void skip_time() { have_time_ = false; }
  /// Ends the reading again: the gaps in `shown` (from `finish`) are replaced by all of them.
  void finish_gap_read(std::vector<plausibility_warning>& shown);

 private:
  /// The value of a quantity that is missing, and one that is no number a field holds.
  static constexpr std::int64_t missing_value = INT64_MIN;
  static constexpr std::int64_t special_value = INT64_MIN + 1;

  /// A limit of a change that no change between two values reaches: values stay below 2^48 in
  /// magnitude, and twice this limit still fits.
  static constexpr std::int64_t no_limit = std::int64_t{1} << 61;

  /// A quantity's values so far. A spike and a rate of change are looked for by one test of the
  /// change from the line before and its difference from the change before that. Every number in
  /// range takes the same path, the first two after a value out of range too (a branch taken
  /// for them would be guessed wrong): `before` is then no number, and the two tests are masked
  /// until the values they compare have come.
  struct quantity_state {
    // The first line of the run of `before`'s value, when there is a number on the line before:
    // the run's lines are added in a row, so the run is the line numbers from there on. Its
    // number and offset lie apart so that each is chosen by a conditional move of its own.
    // With no number before, a line near the next one, so that no run seems long.
    std::uint64_t flat_number = 0;
    std::int64_t before = missing_value;  ///< the line before's value; no number equals it
    std::int64_t change = 0;              ///< from the line before that to the line before
    // All ones while the rate test (a number on the line before) and the spike test (numbers on
    // the two lines before) cannot be made: or'ed into their limits, no change passes those.
    std::uint64_t no_rate = UINT64_MAX;
    std::uint64_t no_spike = UINT64_MAX;
    std::uint64_t flat_offset = 0;
    std::int64_t before2 = 0;  ///< the value before `before`, kept for directions only
  };

  /// The limits of one quantity: a test that is off has a limit no value reaches (a range that
  /// holds every number).
  struct quantity_test {
    std::uint64_t low = 0;   ///< as unsigned: a value v is in range when unsigned(v) - low <= span
    std::uint64_t span = 0;  ///< (never the two marks of no number)
    std::int64_t twice_spike = no_limit;
    std::uint64_t flat = 0;  ///< at least 2
  };

  /// A line whose step is a gap if its step turns out longer than the usual one.
  struct gap_candidate {
    line_place at;
    std::int64_t time = 0;
    std::int64_t step = 0;

    /// The gap warning of this line, its step the step that makes it a gap.
    plausibility_warning warning() const;
  };

  /// Steps of 1 to `longest_usual_step` hours: how often each came, the spikes of each quantity
  /// that it would make, and the kept warnings that depend on it.
  struct step_count {
    std::uint64_t lines = 0;
    std::array<std::uint64_t, quantity_names.size()> spikes{};
    std::size_t kept_gaps = 0;
    std::size_t kept_spikes = 0;
  };

  /// Tests the values of a line, for the quantities whose spike or rate test is on as the bits
  /// of `changes` say: the others' changes are not looked at.
  using values_test = void (plausibility_check::*)(const data_line&, line_place);
  template <unsigned changes>
  void test_values(const data_line& line, line_place at);
  template <std::size_t... masks>
  static constexpr std::array<values_test, sizeof...(masks)> values_tests(
      std::index_sequence<masks...>) {
    return {&plausibility_check::test_values<masks>...};
  }

  void time_line(std::int64_t step, std::int64_t now, line_place at);
  void test_time(std::int64_t step, std::int64_t now, line_place at);
  void untimed_line(const data_line& line, line_place at);
  void set_step(std::int64_t step, bool spike_step);
  void follow_flat(std::size_t q, std::int64_t value, line_place at);
  template <std::size_t q, bool changes>
  void test_value(std::int64_t value, const data_line& line, line_place at);
  void out_of_range(std::size_t q, std::int64_t value, const data_line& line, line_place at);
  /// Ends quantity `q`'s run and forgets its values; `next_number` is the line that would come
  /// next with no line between, so that the next line finds no long run to end.
  void reset(std::size_t q, std::uint64_t next_number);
  void found_change(std::size_t q, std::int64_t value, const data_line& line, line_place at);
  void found_flat(std::size_t q, std::uint64_t length);
  void keep(const plausibility_warning& w);

  plausibility_limits limits_;
  std::size_t kept_cap_;
  std::size_t gap_cap_ = 0;  ///< of the gap candidates of each step
  std::int64_t usual_ = 0;   ///< the usual step that `finish` found
  bool gaps_complete_ = true;
  std::array<quantity_test, quantity_names.size()> tests_{};
  values_test test_values_ = nullptr;
  std::string file_;
  std::array<quantity_state, quantity_names.size()> state_{};

  // The day of the lines: the date it is for (none at first: no year is read as INT32_MIN), and
  // its hour 0 counted from 1970, `no_time` for a date that does not exist.
  std::array<std::int32_t, 3> day_of_ = {INT32_MIN, 0, 0};
  std::int64_t days_ = no_time;

  // The line before that has a time: whether there is one (none after a line that could not
  // be read), its time in hours, where it is, and the step to it from the one before (0 for
  // none). `before_` is the line before, timed or not.
  bool have_time_ = false;
  std::int64_t time_ = 0;
  std::int64_t now_ = 0;  ///< the time of the line tested
  line_place before_;
  line_place earlier_;  ///< the line before `before_`
  std::int64_t step_before_ = 0;
  std::int64_t first_ = no_time;
  std::uint64_t unordered_ = 0;

  // The step a line may come after the line before with nothing to do but count it: the step
  // before it too, whose gap warnings are all kept (or off). `no_run` when there is none.
  static constexpr std::int64_t no_run = INT64_MIN;
  std::int64_t run_step_ = no_run;

  // The step of the line tested, whether it can make the line before a spike (together as the
  // step twice, plus 1 for a spike step), and the limits of each quantity's change and of its
  // difference from the change before that it allows.
  std::int64_t step_ = -1;
  bool spike_step_ = false;
  std::int64_t step_key_ = -1;
  std::array<std::int64_t, quantity_names.size()> most_change_{};
  std::array<std::int64_t, quantity_names.size()> most_bend_{};
  std::array<std::uint64_t, quantity_names.size()> twice_change_{};  ///< as unsigned, doubled
  std::array<std::uint64_t, quantity_names.size()> twice_bend_{};

  std::array<step_count, longest_usual_step + 1> steps_{};
  std::vector<std::int64_t> steps_seen_;  ///< the steps counted, to reset them
  std::int64_t longest_step_ = 0;         ///< of the steps longer than `longest_usual_step`

  // The warnings kept to be shown: those that depend on no step as a heap whose top is the
  // last one shown, and those that depend on one (spikes) and the gap candidates, each step's
  // first ones.
  std::vector<plausibility_warning> plain_;
  std::vector<plausibility_warning> kept_;
  std::vector<gap_candidate> gaps_;
  std::uint64_t plain_count_ = 0;
  std::array<std::uint64_t, quantity_names.size()> plain_per_quantity_{};
  std::uint64_t plain_time_ = 0;
};

}  // namespace convert
