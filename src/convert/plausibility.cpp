// SPDX-License-Identifier: Apache-2.0
#include "convert/plausibility.h"

#include <algorithm>
#include <utility>

#include "textio/failure.h"
#include "textio/fixed_fields.h"

namespace convert {
namespace {

constexpr std::int64_t unit = scaled_unit;
constexpr std::int64_t missing_scaled = std::int64_t{missing} * unit;

/// The double of quantity `q` of `r`.
double real_of(const data_record& r, std::size_t q) {
  const std::array<double, quantity_names.size()> reals = {r.hs, r.tm, static_cast<double>(r.dir),
                                                           r.tp, r.watlev};
  return reals[q];
}

/// The ten-thousandths of `real` as its F14.4 field shows them, which are not carried as
/// digits; `missing` and `special`, a field of asterisks, NaN or an infinity, for no number.
[[gnu::noinline]] std::int64_t field_value(double real, std::int64_t missing,
                                           std::int64_t special) {
  if (real == convert::missing) return missing;
  std::array<char, 14> field{};
  textio::fixed_real(real, field);
  const std::string_view text(field.data(), field.size());
  const std::string_view shown = text.substr(text.find_first_not_of(' '));
  if (shown.find_first_of("*NI") != std::string_view::npos) return special;
  std::int64_t magnitude = 0;
  for (const char c : shown) {
    if (c >= '0' && c <= '9') magnitude = magnitude * 10 + (c - '0');
  }
  const std::int64_t scaled = shown.front() == '-' ? -magnitude : magnitude;
  return scaled == missing_scaled ? missing : scaled;  // written as -999.0000
}

/// Where the digits of each quantity stand in `carried_digits::reals` (none for the direction).
constexpr std::array<std::size_t, quantity_names.size()> real_index = {
    value_index::hs, value_index::tm, 0, value_index::tp, value_index::watlev};

/// The value of quantity `q` of `line` as the series files have it, as `test_values` takes it.
std::int64_t written_value(const data_line& line, std::size_t q, std::int64_t missing,
                           std::int64_t special) {
  const data_record& r = line.values;
  if (q == 2) return r.dir == convert::missing ? missing : std::int64_t{r.dir} * unit;
  const carried_decimal& d = line.digits.reals[real_index[q]];
  std::int64_t value = 0;
  if (d.carried) {
    value = d.negative ? -static_cast<std::int64_t>(d.scaled) : static_cast<std::int64_t>(d.scaled);
  } else {
    value = field_value(real_of(r, q), missing, special);
  }
  return q == 4 && value == missing_scaled ? missing : value;
}

}  // namespace

bool zero_with_minus(const data_line& line, std::size_t q) {
  if (q == 2) return false;  // an integer field
  const carried_decimal& d = line.digits.reals[real_index[q]];
  if (d.carried) return d.negative && d.scaled == 0;
  std::array<char, 14> field{};
  textio::fixed_real(real_of(line.values, q), field);
  const std::string_view text(field.data(), field.size());
  return text.substr(text.find_first_not_of(' ')) == "-0.0000";
}

namespace {

/// A change of direction the short way round: in (-180, 180] degrees. Unsigned, as the change
/// from no number wraps (and is masked from the tests).
std::uint64_t turn(std::uint64_t change) {
  constexpr auto full = static_cast<std::uint64_t>(360 * unit);
  const auto c = static_cast<std::int64_t>(change);
  if (c > 180 * unit) return change - full;
  if (c <= -180 * unit) return change + full;
  return change;
}

}  // namespace

plausibility_warning plausibility_check::gap_candidate::warning() const {
  plausibility_warning w;
  w.at = at;
  w.test = plausibility_test::gap;
  w.step = step;
  w.time = time;
  return w;
}

plausibility_check::plausibility_check(const plausibility_limits& limits, std::size_t kept)
    : limits_(limits), kept_cap_(kept) {
  for (std::size_t q = 0; q < quantity_names.size(); ++q) {
    const quantity_limits& l = limits.quantity[q];
    quantity_test& t = tests_[q];
    // Off: every value from special_value + 1 up is in range.
    const std::int64_t low = l.range_on ? l.min : special_value + 1;
    const std::int64_t high = l.range_on ? l.max : INT64_MAX;
    t.low = static_cast<std::uint64_t>(low);
    t.span = static_cast<std::uint64_t>(high) - t.low;
    t.twice_spike = l.spike_on ? 2 * l.spike : no_limit;
    t.flat = l.flat_on ? std::max<std::uint64_t>(l.flat, 2) : UINT64_MAX;
  }
  // Chosen once: a quantity with neither test of its changes (a direction by default) costs a
  // line no more than its range and flat tests.
  unsigned changes = 0;
  for (std::size_t q = 0; q < quantity_names.size(); ++q) {
    if (limits.quantity[q].spike_on || limits.quantity[q].rate_on) changes |= 1u << q;
  }
  static constexpr auto by_changes =
      values_tests(std::make_index_sequence<std::size_t{1} << quantity_names.size()>{});
  test_values_ = by_changes[changes];
}

void plausibility_check::start(std::string_view file, bool rereadable) {
  file_ = file;
  gap_cap_ = kept_cap_ == every_warning && rereadable ? kept_gap_lines : kept_cap_;
  gaps_complete_ = true;
  for (quantity_state& s : state_) s = {};
  day_of_ = {INT32_MIN, 0, 0};
  days_ = no_time;
  have_time_ = false;
  time_ = 0;
  before_ = {};
  earlier_ = {};
  step_before_ = 0;
  first_ = no_time;
  unordered_ = 0;
  run_step_ = no_run;
  for (const std::int64_t d : steps_seen_) steps_[static_cast<std::size_t>(d)] = {};
  steps_seen_.clear();
  longest_step_ = 0;
  plain_.clear();
  kept_.clear();
  gaps_.clear();
  plain_count_ = 0;
  plain_per_quantity_ = {};
  plain_time_ = 0;
}

void plausibility_check::keep(const plausibility_warning& w) {
  ++plain_count_;
  if (w.quantity == 0) {
    ++plain_time_;
  } else {
    ++plain_per_quantity_[w.quantity - 1u];
  }
  // A heap of the first ones: its top is the last of them, which a new one that comes before it
  // replaces. Each warning costs a few steps of the heap's height, never a look at all kept.
  if (plain_.size() < kept_cap_) {
    plain_.push_back(w);
    std::push_heap(plain_.begin(), plain_.end(), shown_before);
    return;
  }
  if (kept_cap_ == 0 || !shown_before(w, plain_.front())) return;
  std::pop_heap(plain_.begin(), plain_.end(), shown_before);
  plain_.back() = w;
  std::push_heap(plain_.begin(), plain_.end(), shown_before);
}

inline void plausibility_check::test_time(std::int64_t step, std::int64_t now, line_place at) {
  if (step <= 0) [[unlikely]] {
    ++unordered_;
    if (!limits_.order_on) return;
    plausibility_warning w;
    w.at = at;
    w.test = plausibility_test::order;
    w.time = now;
    w.time_before = time_;
    keep(w);
    return;
  }
  if (step > longest_usual_step) [[unlikely]] {
    // Longer than any usual step: a gap whatever the usual step is.
    longest_step_ = std::max(longest_step_, step);
    if (!limits_.gap_on) return;
    plausibility_warning w;
    w.at = at;
    w.test = plausibility_test::gap;
    w.time = now;
    w.value = step;
    keep(w);
    return;
  }
  step_count& c = steps_[static_cast<std::size_t>(step)];
  if (c.lines++ == 0) [[unlikely]]
    steps_seen_.push_back(step);
  // A gap if the step turns out longer than the usual one.
  if (limits_.gap_on && c.kept_gaps < gap_cap_) [[unlikely]] {
    ++c.kept_gaps;
    gaps_.push_back({at, now, step});
  }
}

void plausibility_check::set_step(std::int64_t step, bool spike_step) {
  step_ = step;
  spike_step_ = spike_step;
  step_key_ = 2 * step + (spike_step ? 1 : 0);
  for (std::size_t q = 0; q < quantity_names.size(); ++q) {
    const quantity_limits& l = limits_.quantity[q];
    std::int64_t most = no_limit;
    if (!l.rate_on || step < 1 || __builtin_mul_overflow(l.rate, step, &most) || most > no_limit) {
      most = no_limit;
    }
    most_change_[q] = most;
    most_bend_[q] = spike_step ? tests_[q].twice_spike : no_limit;
    twice_change_[q] = 2 * static_cast<std::uint64_t>(most_change_[q]);
    twice_bend_[q] = 2 * static_cast<std::uint64_t>(most_bend_[q]);
  }
}

/// Without a branch on the value: whether it repeats the one before is a coin toss that a
/// branch would often guess wrong.
[[gnu::always_inline]] inline void plausibility_check::follow_flat(std::size_t q, std::int64_t x,
                                                                   line_place at) {
  quantity_state& s = state_[q];
  const bool same = x == s.before;
  const std::uint64_t length = at.number - s.flat_number;
  if (length >= tests_[q].flat && !same) [[unlikely]]
    found_flat(q, length);
  const std::uint64_t kept = 0 - static_cast<std::uint64_t>(same);  // all ones when same
  s.flat_number = (s.flat_number & kept) | (at.number & ~kept);
  s.flat_offset = (s.flat_offset & kept) | (at.offset & ~kept);
}

template <std::size_t q, bool changes>
[[gnu::always_inline]] inline void plausibility_check::test_value(std::int64_t x,
                                                                  const data_line& line,
                                                                  line_place at) {
  quantity_state& s = state_[q];
  if (static_cast<std::uint64_t>(x) - tests_[q].low > tests_[q].span) [[unlikely]] {
    out_of_range(q, x, line, at);
    return;
  }
  if constexpr (changes) {
    // The line before is a spike when it stands off the mean of this line and the one before
    // it (2 before - before2 - x, the change before less this one), all three one usual step
    // apart. A limit L below 2^62 is passed when unsigned(v + L) > 2 L, that is when |v| > L.
    // Unsigned, as `before` with no number is far off any number: those changes wrap, and the
    // masks keep them from the tests.
    std::uint64_t change = static_cast<std::uint64_t>(x) - static_cast<std::uint64_t>(s.before);
    // A direction turns the short way: from 350 to 10 degrees is 20.
    if constexpr (q == 2) change = turn(change);
    const std::uint64_t bend = static_cast<std::uint64_t>(s.change) - change;
    const bool rate =
        change + static_cast<std::uint64_t>(most_change_[q]) > (twice_change_[q] | s.no_rate);
    const bool spike =
        bend + static_cast<std::uint64_t>(most_bend_[q]) > (twice_bend_[q] | s.no_spike);
    if (rate | spike) [[unlikely]]
      found_change(q, x, line, at);
    if constexpr (q == 2) s.before2 = s.before;
    s.change = static_cast<std::int64_t>(change);
    s.no_spike = s.no_rate;
    s.no_rate = 0;
  }
  follow_flat(q, x, at);
  s.before = x;
}

template <unsigned changes>
void plausibility_check::test_values(const data_line& line, line_place at) {
  const data_record& written = line.values;
  // The values as the series files have them: the digits the line gave when they were carried.
  // Only a water level can be carried as -999 (shifted by its offset); the others are cleaned.
  const auto value = [](const carried_decimal& d, double real) {
    if (!d.carried) [[unlikely]]
      return field_value(real, missing_value, special_value);
    // Without a branch on the sign, which a water level near 0 often changes.
    const auto magnitude = static_cast<std::int64_t>(d.scaled);        // below 10^12
    const std::int64_t sign = -static_cast<std::int64_t>(d.negative);  // 0 or all ones
    return (magnitude ^ sign) - sign;
  };
  const auto on = [](std::size_t q) { return (changes >> q & 1u) != 0; };
  test_value<0, on(0)>(value(line.digits.reals[value_index::hs], written.hs), line, at);
  test_value<1, on(1)>(value(line.digits.reals[value_index::tm], written.tm), line, at);
  test_value<2, on(2)>(written.dir == missing ? missing_value : std::int64_t{written.dir} * unit,
                       line, at);
  test_value<3, on(3)>(value(line.digits.reals[value_index::tp], written.tp), line, at);
  const std::int64_t level = value(line.digits.reals[value_index::watlev], written.watlev);
  // Chosen by a mask, not a branch: a water level is missing on too many lines, and too
  // irregularly, to guess.
  const std::int64_t no_level = -static_cast<std::int64_t>(level == missing_scaled);
  test_value<4, on(4)>(level ^ ((level ^ missing_value) & no_level), line, at);
}

[[gnu::noinline]] void plausibility_check::time_line(std::int64_t step, std::int64_t now,
                                                     line_place at) {
  if (have_time_) {
    test_time(step, now, at);
  } else {
    step = 0;
  }
  // Lines one step apart on both sides of the line before, a step that can be the usual one.
  const bool spike_step = step == step_before_ && step >= 1 && step <= longest_usual_step;
  if (2 * step + (spike_step ? 1 : 0) != step_key_) [[unlikely]]
    set_step(step, spike_step);
  have_time_ = true;
  step_before_ = step;
  const bool kept_all =
      !limits_.gap_on ||
      (spike_step && steps_[static_cast<std::size_t>(step)].kept_gaps >= gap_cap_);
  run_step_ = spike_step && kept_all ? step : no_run;
}

void plausibility_check::add(const data_line& line, line_place at) {
  const data_record& written = line.values;
  if (written.day != day_of_[2] || written.month != day_of_[1] || written.year != day_of_[0])
      [[unlikely]] {
    day_of_ = {written.year, written.month, written.day};
    days_ = day_time(written.year, written.month, written.day);
  }
  // One test of both: a day that does not exist is no_time, far below any day plus an hour.
  if (days_ == no_time || !hour_exists(written.hour)) [[unlikely]] {
    untimed_line(line, at);
    return;
  }
  const std::int64_t now = days_ + written.hour;
  if (now - time_ == run_step_) [[likely]] {
    ++steps_[static_cast<std::size_t>(run_step_)].lines;
  } else {
    time_line(now - time_, now, at);
  }
  if (first_ == no_time) [[unlikely]]
    first_ = now;
  now_ = now;
  (this->*test_values_)(line, at);
  time_ = now;
  earlier_ = before_;
  before_ = at;
}

[[gnu::noinline]] void plausibility_check::untimed_line(const data_line& line, line_place at) {
  if (limits_.time_range_on) {
    plausibility_warning w;
    w.at = at;
    w.test = plausibility_test::range;
    w.time = no_time;
    w.given = {line.values.year, line.values.month, line.values.day, line.values.hour};
    keep(w);
  }
  now_ = no_time;
  // Its values are tested for their range only: with no time, no change or run through it
  // can be measured. The timing goes on from the line before that has a time.
  for (std::size_t q = 0; q < quantity_names.size(); ++q) {
    const std::int64_t x = written_value(line, q, missing_value, special_value);
    if (static_cast<std::uint64_t>(x) - tests_[q].low > tests_[q].span) {
      out_of_range(q, x, line, at);
    } else {
      reset(q, at.number + 1);
    }
  }
  run_step_ = no_run;
  earlier_ = before_;
  before_ = at;
}

void plausibility_check::skip_line() {
  // The line skipped is most likely the one after before_.
  for (std::size_t q = 0; q < quantity_names.size(); ++q) reset(q, before_.number + 2);
  have_time_ = false;
  step_before_ = 0;
  run_step_ = no_run;
}

void plausibility_check::reset(std::size_t q, std::uint64_t next_number) {
  const quantity_state& s = state_[q];
  if (s.before != missing_value) {
    const std::uint64_t length = before_.number + 1 - s.flat_number;  // through before_
    if (length >= tests_[q].flat) found_flat(q, length);
  }
  state_[q] = {};
  state_[q].flat_number = next_number;
}

void plausibility_check::out_of_range(std::size_t q, std::int64_t x, const data_line& line,
                                      line_place at) {
  // Reported once, and compared with no neighbour: a missing-value code such as 99.00 would make
  // spikes of the good values beside it.
  if (x != missing_value && (x != special_value || limits_.quantity[q].range_on)) {
    plausibility_warning w;
    w.at = at;
    w.quantity = static_cast<std::uint8_t>(q + 1);
    w.test = plausibility_test::range;
    w.value = x;
    w.special = x == special_value;
    w.real = real_of(line.values, q);
    w.negative_zero = zero_with_minus(line, q) ? 1 : 0;
    w.time = now_;
    keep(w);
  }
  reset(q, at.number + 1);
}

void plausibility_check::found_change(std::size_t q, std::int64_t value, const data_line& line,
                                      line_place at) {
  const quantity_state& s = state_[q];
  const auto magnitude = [](std::int64_t v) { return v < 0 ? -v : v; };
  std::int64_t change = value - s.before;
  if (q == 2) change = static_cast<std::int64_t>(turn(static_cast<std::uint64_t>(change)));
  const std::uint8_t zero_after = zero_with_minus(line, q) ? 1 : 0;
  if (s.no_spike == 0 && spike_step_ && magnitude(s.change - change) > tests_[q].twice_spike) {
    step_count& c = steps_[static_cast<std::size_t>(step_)];
    ++c.spikes[q];
    if (c.kept_spikes < kept_cap_) {
      ++c.kept_spikes;
      plausibility_warning w;
      w.at = before_;
      w.quantity = static_cast<std::uint8_t>(q + 1);
      w.test = plausibility_test::spike;
      w.step = step_;
      w.value = s.before;
      w.other = {q == 2 ? s.before2 : s.before - s.change, value};
      w.other_at = earlier_.offset;
      w.time = time_;
      w.negative_zero = static_cast<std::uint8_t>(zero_after << 2);
      kept_.push_back(w);
    }
  }
  if (s.no_rate == 0 && magnitude(change) > most_change_[q]) {
    plausibility_warning w;
    w.at = at;
    w.quantity = static_cast<std::uint8_t>(q + 1);
    w.test = plausibility_test::rate;
    w.value = value;
    w.other = {s.before, step_};
    w.other_at = before_.offset;
    w.negative_zero = zero_after;
    w.time = now_;
    keep(w);
  }
}

// Out of line: whether there was a number before is tested only here, off the path of a line,
// so that the branch there stays on the length of the run.
[[gnu::noinline]] void plausibility_check::found_flat(std::size_t q, std::uint64_t length) {
  const quantity_state& s = state_[q];
  if (s.before == missing_value) return;  // no run ends here
  plausibility_warning w;
  w.at = {s.flat_number, s.flat_offset};
  w.quantity = static_cast<std::uint8_t>(q + 1);
  w.test = plausibility_test::flat;
  w.value = s.before;
  w.other = {static_cast<std::int64_t>(length), 0};
  // Not followed line by line, which would cost every line a move per quantity.
  w.time = time_not_kept;
  keep(w);
}

plausibility_summary plausibility_check::finish(std::vector<plausibility_warning>& shown) {
  for (std::size_t q = 0; q < quantity_names.size(); ++q) reset(q, 0);
  plausibility_summary summary;
  summary.first = first_;
  summary.last = first_ == no_time ? no_time : time_;
  summary.unordered = unordered_;
  // The usual step: the most common, the shorter of two as common.
  std::int64_t usual = 0;
  for (const std::int64_t d : steps_seen_) {
    const std::uint64_t lines = steps_[static_cast<std::size_t>(d)].lines;
    const std::uint64_t best = usual == 0 ? 0 : steps_[static_cast<std::size_t>(usual)].lines;
    if (lines > best || (lines == best && d < usual)) usual = d;
  }
  summary.usual_step = usual;
  const std::int64_t longest =
      std::max(longest_step_,
               steps_seen_.empty() ? 0 : *std::max_element(steps_seen_.begin(), steps_seen_.end()));
  summary.largest_gap = longest > usual ? longest : 0;

  usual_ = usual;

  summary.warnings = plain_per_quantity_;
  summary.time_warnings = plain_time_;
  if (limits_.gap_on) {
    for (const std::int64_t d : steps_seen_) {
      if (d <= usual) continue;
      const step_count& c = steps_[static_cast<std::size_t>(d)];
      summary.time_warnings += c.lines;
      if (c.kept_gaps < c.lines && kept_cap_ == every_warning) gaps_complete_ = false;
    }
  }
  if (usual != 0) {
    for (std::size_t q = 0; q < quantity_names.size(); ++q) {
      summary.warnings[q] += steps_[static_cast<std::size_t>(usual)].spikes[q];
    }
  }

  // The warnings that hold with this usual step, in the order of the lines.
  shown.clear();
  shown.insert(shown.end(), plain_.begin(), plain_.end());
  for (const plausibility_warning& w : kept_) {
    if (w.step == usual) shown.push_back(w);  // a spike at the usual step
  }
  for (const gap_candidate& g : gaps_) {
    if (g.step <= usual) continue;
    shown.push_back(g.warning());
  }
  std::sort(shown.begin(), shown.end(), shown_before);
  if (shown.size() > kept_cap_) shown.resize(kept_cap_);
  return summary;
}

void plausibility_check::start_gap_read() {
  gaps_.clear();
  have_time_ = false;
  time_ = 0;
}

void plausibility_check::add_time(const data_line& line, line_place at) {
  const std::int64_t now = time_of(line.values);
  if (now == no_time) return;  // no part in the timing
  if (have_time_) {
    const std::int64_t step = now - time_;
    // Longer steps are gaps whatever the usual step, and kept already.
    if (step > usual_ && step <= longest_usual_step) gaps_.push_back({at, now, step});
  }
  have_time_ = true;
  time_ = now;
}

void plausibility_check::finish_gap_read(std::vector<plausibility_warning>& shown) {
  std::erase_if(shown, [](const plausibility_warning& w) {
    return w.test == plausibility_test::gap && w.step != 0;
  });
  for (const gap_candidate& g : gaps_) {
    shown.push_back(g.warning());
  }
  std::sort(shown.begin(), shown.end(), shown_before);
  gaps_complete_ = true;
}

}  // namespace convert
