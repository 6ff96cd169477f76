#include "convert/plausibility.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <span>
#include <utility>

#include "textio/failure.h"
#include "textio/fixed_fields.h"

namespace convert {
namespace {

/// The limits file is read whole; a longer one is refused rather than filling memory.
constexpr std::size_t longest_limits_file = std::size_t{1} << 20;

/// The largest limit, in ten-thousandths: a value of 10^8, beyond every field's reach.
constexpr std::int64_t largest_limit = 1'000'000'000'000;

enum test_id : std::uint8_t { gap, order, range, spike, rate, flat };

constexpr std::int64_t unit = 10000;
constexpr std::int64_t missing_scaled = std::int64_t{missing} * unit;

/// `scaled` ten-thousandths as the F14.4 field shows them, without its blanks; a direction, an
/// integer field, as an integer when it is one.
std::string decimal_text(std::int64_t scaled, bool integer) {
  const bool negative = scaled < 0;
  const std::uint64_t magnitude =
      negative ? 0u - static_cast<std::uint64_t>(scaled) : static_cast<std::uint64_t>(scaled);
  std::string text = negative ? "-" : "";
  text += std::to_string(magnitude / unit);
  if (integer && magnitude % unit == 0) return text;
  std::string decimals = std::to_string(magnitude % unit + unit);  // "1dddd"
  text += '.';
  text += decimals.substr(1);
  return text;
}

/// `scaled` ten-thousandths as a limits file has them: no more decimals than needed.
std::string limit_text(std::int64_t scaled) {
  std::string text = decimal_text(scaled, true);
  if (text.find('.') == std::string::npos) return text;
  text.erase(text.find_last_not_of('0') + 1);
  if (text.back() == '.') text.pop_back();
  return text;
}

/// "YYYY-MM-DD HH" as the summary shows a date and hour.
std::string date_text(const std::array<std::int32_t, 4>& at) {
  std::string text;
  const auto part = [&text](std::int32_t value, std::size_t digits) {
    const std::int64_t wide = value;
    const std::string magnitude = std::to_string(wide < 0 ? -wide : wide);
    if (wide < 0) text += '-';
    if (magnitude.size() < digits) text.append(digits - magnitude.size(), '0');
    text += magnitude;
  };
  part(at[0], 4);
  text += '-';
  part(at[1], 2);
  text += '-';
  part(at[2], 2);
  text += ' ';
  part(at[3], 2);
  return text;
}

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  return a / b - (a % b != 0 && (a < 0) != (b < 0) ? 1 : 0);
}

/// Hours from 1970-01-01 00 to the date and hour of `r`; a month, day or hour beyond its usual
/// range counts on into the next (hour 30 is 06 of the next day).
std::int64_t hours_of(const data_record& r) {
  std::int64_t year = r.year;
  const std::int64_t month0 = std::int64_t{r.month} - 1;
  year += floor_div(month0, 12);
  const std::int64_t month = month0 - floor_div(month0, 12) * 12 + 1;  // 1..12
  // Days from civil date (the proleptic Gregorian calendar), by eras of 400 years.
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = floor_div(year, 400);
  const std::int64_t year_of_era = year - era * 400;
  const std::int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5;
  const std::int64_t day_of_era =
      year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  const std::int64_t days = era * 146097 + day_of_era - 719468 + (std::int64_t{r.day} - 1);
  return days * 24 + r.hour;
}

/// Reads an unsigned decimal of at most 4 decimals and at most `largest_limit` ten-thousandths
/// (a sign only where `signed_ok`) into `scaled`; false for any other text.
bool read_limit(std::string_view text, bool signed_ok, std::int64_t& scaled) {
  bool negative = false;
  if (signed_ok && !text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  std::int64_t value = 0;
  std::size_t digits = 0;
  std::size_t decimals = 0;
  bool point = false;
  for (const char c : text) {
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (c < '0' || c > '9') return false;
    if (point && ++decimals > 4) return false;
    ++digits;
    value = value * 10 + (c - '0');
    if (value > largest_limit) return false;
  }
  if (digits == 0) return false;
  for (; decimals < 4; ++decimals) value *= 10;
  if (value > largest_limit) return false;
  scaled = negative ? -value : value;
  return true;
}

/// The whole file `name`, at most `longest_limits_file` bytes; a refusal stops the program.
std::string read_whole_file(std::string_view name) {
  const std::string path(name);
  const auto refuse = [&name](std::string message) {
    throw textio::failure{textio::status_stopped, {std::string(textio::program_name) + ": " +
                                                   std::string(name) + ":0: " + message}};
  };
  if (path.find('\0') != std::string::npos) refuse(textio::open_message(name, ENOENT));
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) refuse(textio::open_message(name, errno));
  std::string text;
  std::array<char, 4096> block;
  for (;;) {
    const ssize_t got = ::read(fd, block.data(), block.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0 || text.size() + static_cast<std::size_t>(got) > longest_limits_file) {
      const int error_number = got < 0 ? errno : 0;
      ::close(fd);
      if (got < 0) refuse(textio::open_message(name, error_number));
      if (got > 0) refuse(textio::format_message(textio::message_id::limits_too_long, name));
      return text;
    }
    text.append(block.data(), static_cast<std::size_t>(got));
  }
}

}  // namespace

plausibility_limits default_limits() {
  plausibility_limits limits;
  //                     min         max        spike       rate       flat lines
  const auto set = [&limits](std::size_t q, std::int64_t min, std::int64_t max,
                             std::int64_t spike, std::int64_t rate, std::uint64_t flat) {
    quantity_limits& l = limits.quantity[q];
    l.min = min;
    l.max = max;
    l.spike = spike;
    l.rate = rate;
    l.flat = flat;
  };
  set(0, 0, 20 * unit, 2 * unit, 3 * unit, 24);          // hs, m
  set(1, 1, 30 * unit, 5 * unit, 5 * unit, 24);          // tm, s: above 0
  set(2, 0, 360 * unit, 0, 0, 24);                       // dir, degrees
  set(3, 1, 30 * unit, 10 * unit, 10 * unit, 24);        // tp, s: above 0
  set(4, -20 * unit, 20 * unit, unit / 2, 2 * unit, 12);  // watlev, m
  // A direction wraps at 360: the mean of 350 and 10 is not 180.
  limits.quantity[2].spike_on = false;
  limits.quantity[2].rate_on = false;
  return limits;
}

std::string limits_text(const plausibility_limits& limits) {
  std::string text;
  for (std::size_t q = 0; q < quantity_names.size(); ++q) {
    const quantity_limits& l = limits.quantity[q];
    const std::string name(quantity_names[q]);
    const auto limit = [](bool on, std::int64_t value) {
      return on ? limit_text(value) : std::string("off");
    };
    text += name + " range " +
            (l.range_on ? limit_text(l.min) + ' ' + limit_text(l.max) : "off") +
            '\n';
    text += name + " spike " + limit(l.spike_on, l.spike) + '\n';
    text += name + " rate " + limit(l.rate_on, l.rate) + '\n';
    text += name + " flat " + (l.flat_on ? std::to_string(l.flat) : "off") + '\n';
  }
  text += std::string("time gap ") + (limits.gap_on ? "on" : "off") + '\n';
  text += std::string("time order ") + (limits.order_on ? "on" : "off") + '\n';
  return text;
}

void read_limits(std::string_view name, plausibility_limits& limits) {
  const std::string text = read_whole_file(name);
  std::size_t number = 0;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    start = end + 1;
    ++number;
    line = line.substr(0, line.find('#'));
    std::vector<std::string_view> words;
    for (std::size_t at = 0; at < line.size();) {
      const std::size_t word = line.find_first_not_of(" \t\r", at);
      if (word == std::string_view::npos) break;
      const std::size_t word_end = std::min(line.find_first_of(" \t\r", word), line.size());
      words.push_back(line.substr(word, word_end - word));
      at = word_end;
    }
    if (words.empty()) continue;
    const auto refuse = [&](textio::message_id id, std::string_view s1, std::string_view s2 = {}) {
      throw textio::failure{textio::status_stopped,
                            {std::string(textio::program_name) + ": " + std::string(name) + ':' +
                             std::to_string(number) + ": " +
                             textio::format_message(id, textio::shown_line(s1), s2)}};
    };
    const std::string_view quantity = words[0];
    if (words.size() < 2) refuse(textio::message_id::limits_value_count, quantity);
    const std::string_view test = words[1];
    const std::string what = textio::shown_line(quantity) + ' ' + textio::shown_line(test);
    const bool off = words.size() == 3 && words[2] == "off";
    if (quantity == "time") {
      bool* const switched = test == "gap" ? &limits.gap_on : test == "order" ? &limits.order_on
                                                                              : nullptr;
      if (switched == nullptr) refuse(textio::message_id::limits_unknown_test, test, quantity);
      if (words.size() != 3) refuse(textio::message_id::limits_value_count, what);
      if (!off && words[2] != "on") refuse(textio::message_id::limits_bad_value, words[2], what);
      *switched = !off;
      continue;
    }
    const auto known = std::find(quantity_names.begin(), quantity_names.end(), quantity);
    if (known == quantity_names.end()) {
      refuse(textio::message_id::limits_unknown_quantity, quantity);
    }
    quantity_limits& l = limits.quantity[static_cast<std::size_t>(known - quantity_names.begin())];
    if (test == "range") {
      if (off) {
        l.range_on = false;
        continue;
      }
      if (words.size() != 4) refuse(textio::message_id::limits_value_count, what);
      std::int64_t min = 0;
      std::int64_t max = 0;
      if (!read_limit(words[2], true, min)) {
        refuse(textio::message_id::limits_bad_value, words[2], what);
      }
      if (!read_limit(words[3], true, max)) {
        refuse(textio::message_id::limits_bad_value, words[3], what);
      }
      if (min > max) refuse(textio::message_id::limits_min_above_max, what);
      l.range_on = true;
      l.min = min;
      l.max = max;
      continue;
    }
    if (test != "spike" && test != "rate" && test != "flat") {
      refuse(textio::message_id::limits_unknown_test, test, quantity);
    }
    if (words.size() != 3) refuse(textio::message_id::limits_value_count, what);
    if (test == "flat") {
      std::int64_t lines = 0;
      // Whole lines: the value read has no decimals, so its ten-thousandths end in four zeros.
      const bool whole = words[2].find('.') == std::string_view::npos &&
                         read_limit(words[2], false, lines) && lines >= 2 * unit;
      if (!off && !whole) refuse(textio::message_id::limits_bad_value, words[2], what);
      l.flat_on = !off;
      if (!off) l.flat = static_cast<std::uint64_t>(lines / unit);
      continue;
    }
    std::int64_t value = 0;
    if (!off && !read_limit(words[2], false, value)) {
      refuse(textio::message_id::limits_bad_value, words[2], what);
    }
    (test == "spike" ? l.spike_on : l.rate_on) = !off;
    if (!off) (test == "spike" ? l.spike : l.rate) = value;
  }
}

static_assert(plausibility_check::shown_warnings == 20);

void plausibility_check::line_text::assign(std::string_view line) {
  static_assert(kept_text == textio::shown_line_length + 1);
  size = std::min(line.size(), kept_text);
  std::copy_n(line.data(), size, bytes.data());
}

plausibility_check::plausibility_check(const plausibility_limits& limits) : limits_(limits) {}

void plausibility_check::start(std::string_view file) {
  file_ = file;
  for (quantity_state& s : state_) {
    s.before = no_value;
    s.before2 = no_value;
    s.flat_length = 0;
  }
  have_time_ = have_time2_ = false;
  text_.size = 0;
  for (const std::int64_t d : steps_seen_) steps_[static_cast<std::size_t>(d)] = {};
  steps_seen_.clear();
  longest_step_ = 0;
  kept_.clear();
  kept_plain_ = 0;
  plain_count_ = 0;
  plain_per_quantity_ = {};
  plain_time_ = 0;
}

namespace {

/// The order of warnings of one line: the time first, then the quantities, each by test.
std::uint32_t order_key(std::uint8_t quantity, std::uint8_t test) {
  return std::uint32_t{quantity} * 8u + test;
}

}  // namespace

void plausibility_check::keep(warning&& w) {
  const bool plain = w.step == 0;
  if (plain) {
    ++plain_count_;
    if (w.quantity == 0) {
      ++plain_time_;
    } else {
      ++plain_per_quantity_[w.quantity - 1u];
    }
    const auto later = [](const warning& a, const warning& b) {
      return a.line != b.line ? a.line > b.line
                              : order_key(a.quantity, a.test) > order_key(b.quantity, b.test);
    };
    if (kept_plain_ < shown_warnings) {
      ++kept_plain_;
      kept_.push_back(std::move(w));
      return;
    }
    // Full: the new one replaces the latest plain one kept, when it comes before it.
    warning* latest = nullptr;
    for (warning& k : kept_) {
      if (k.step == 0 && (latest == nullptr || later(k, *latest))) latest = &k;
    }
    if (latest != nullptr && later(*latest, w)) *latest = std::move(w);
    return;
  }
  kept_.push_back(std::move(w));
}

void plausibility_check::add(const data_record& written, std::size_t number,
                             std::string_view line) {
  if (!day_known_ || written.year != day_of_[0] || written.month != day_of_[1] ||
      written.day != day_of_[2]) {
    day_known_ = true;
    day_of_ = {written.year, written.month, written.day};
    days_ = hours_of(written) - written.hour;
  }
  const std::int64_t now = days_ + written.hour;
  const std::array<std::int32_t, 4> date = {written.year, written.month, written.day,
                                            written.hour};
  const auto text_of = [line](warning& w) { w.text.assign(line); };
  step_now_ = have_time_ ? now - time_ : 0;
  if (have_time_) {
    const std::int64_t step = step_now_;
    if (step <= 0) {
      if (limits_.order_on) {
        warning w;
        w.line = number;
        w.test = order;
        w.date = date;
        w.date2 = date_;
        text_of(w);
        keep(std::move(w));
      }
    } else {
      longest_step_ = std::max(longest_step_, step);
      if (step <= longest_usual_step) {
        step_count& c = steps_[static_cast<std::size_t>(step)];
        if (c.lines++ == 0) steps_seen_.push_back(step);
        if (limits_.gap_on && c.kept_gaps < shown_warnings) {
          ++c.kept_gaps;
          warning w;
          w.line = number;
          w.test = gap;
          w.step = step;
          w.date = date;
          text_of(w);
          keep(std::move(w));
        }
      } else if (limits_.gap_on) {
        // Longer than any usual step: a gap whatever the usual step is.
        warning w;
        w.line = number;
        w.test = gap;
        w.value = step;
        w.date = date;
        text_of(w);
        keep(std::move(w));
      }
    }
  }

  // Lines one step apart on both sides of the line before, a step that can be the usual one.
  const bool spike_step = have_time2_ && step_now_ == time_ - time2_ && step_now_ >= 1 &&
                          step_now_ <= longest_usual_step;
  // The values as the series files have them.
  const std::array<const double*, 5> reals = {&written.hs, &written.tm, nullptr, &written.tp,
                                              &written.watlev};
  constexpr std::array<std::size_t, 5> digits_at = {value_index::hs, value_index::tm,
                                                    value_index::dir, value_index::tp,
                                                    value_index::watlev};
  for (std::size_t q = 0; q < quantity_names.size(); ++q) {
    written_value v;
    std::array<char, 14> field{};
    if (reals[q] == nullptr) {
      v.number = written.dir != missing;
      v.scaled = std::int64_t{written.dir} * unit;
    } else {
      const textio::carried_decimal& d = written.digits[digits_at[q]];
      if (d.carried) {
        // Below 10^12: the field holds it.
        const auto magnitude = static_cast<std::int64_t>(d.scaled);
        v.scaled = d.negative ? -magnitude : magnitude;
        v.number = true;
      } else if (*reals[q] == missing) {
        v.scaled = missing_scaled;
      } else {
        textio::fixed_real(*reals[q], field);
        // Asterisks, NaN or an infinity: no number that the other tests can compare.
        const std::size_t first = std::string_view(field.data(), field.size()).find_first_not_of(' ');
        const std::string_view shown(field.data() + first, field.size() - first);
        v.number = shown.find_first_of("*NI") == std::string_view::npos;
        v.special = !v.number;
        if (v.number) {
          std::int64_t magnitude = 0;
          for (const char c : shown) {
            if (c >= '0' && c <= '9') magnitude = magnitude * 10 + (c - '0');
          }
          v.scaled = shown.front() == '-' ? -magnitude : magnitude;
        }
      }
      if (v.number && v.scaled == missing_scaled) v.number = false;  // written as -999.0000
    }
    test_value(q, v, field, number, line, spike_step);
  }

  have_time2_ = have_time_;
  time2_ = time_;
  have_time_ = true;
  time_ = now;
  date_ = date;
  number_ = number;
  text_.assign(line);
}

void plausibility_check::skip_line() {
  for (std::size_t q = 0; q < quantity_names.size(); ++q) {
    end_flat(q);
    state_[q].before = no_value;
    state_[q].before2 = no_value;
  }
  have_time_ = have_time2_ = false;
}

void plausibility_check::report_value(std::size_t q, std::uint8_t test, const written_value& v,
                                      const std::array<char, 14>& field, std::size_t number,
                                      std::string_view line) {
  warning w;
  w.line = number;
  w.quantity = static_cast<std::uint8_t>(q + 1);
  w.test = test;
  w.value = v.scaled;
  w.special = v.special;
  w.field = field;
  w.other = {state_[q].before, step_now_};
  w.text.assign(line);
  keep(std::move(w));
}

void plausibility_check::report_spike(std::size_t q, std::int64_t next) {
  const quantity_state& s = state_[q];
  step_count& c = steps_[static_cast<std::size_t>(step_now_)];
  ++c.spikes[q];
  if (c.kept_spikes >= shown_warnings) return;
  ++c.kept_spikes;
  warning w;
  w.line = number_;
  w.quantity = static_cast<std::uint8_t>(q + 1);
  w.test = spike;
  w.step = step_now_;
  w.value = s.before;
  w.other = {s.before2, next};
  w.text = text_;
  kept_.push_back(std::move(w));
}

inline void plausibility_check::test_value(std::size_t q, const written_value& v,
                                           const std::array<char, 14>& field, std::size_t number,
                                           std::string_view line, bool spike_step) {
  quantity_state& s = state_[q];
  const quantity_limits& l = limits_.quantity[q];
  // A value out of range is reported once, and compared with no neighbour: a missing-value code
  // such as 99.00 would make spikes of the good values beside it.
  const bool outside = l.range_on && (v.scaled < l.min || v.scaled > l.max);
  if (!v.number || outside) [[unlikely]] {
    if ((v.special || (v.number && outside)) && l.range_on) {
      report_value(q, range, v, field, number, line);
    }
    end_flat(q);
    s.before2 = s.before;
    s.before = no_value;
    return;
  }
  // Values stay below 2^45 in magnitude: these sums cannot overflow.
  // The line before is a spike when it stands off the mean of this line and the one before it,
  // all three one step apart.
  if (spike_step && l.spike_on && s.before != no_value && s.before2 != no_value) {
    const std::int64_t off = 2 * s.before - s.before2 - v.scaled;
    if ((off < 0 ? -off : off) > 2 * l.spike) [[unlikely]] report_spike(q, v.scaled);
  }
  if (l.rate_on && step_now_ >= 1 && s.before != no_value) {
    const std::int64_t change = v.scaled - s.before;
    std::int64_t most = 0;
    if (!__builtin_mul_overflow(l.rate, step_now_, &most) && (change < 0 ? -change : change) > most)
        [[unlikely]] {
      report_value(q, rate, v, field, number, line);
    }
  }
  if (v.scaled == s.flat_value && s.flat_length > 0) {
    if (++s.flat_length == 2) s.flat_text = text_;
  } else {
    if (s.flat_length >= 2) end_flat(q);
    s.flat_value = v.scaled;
    s.flat_length = 1;
    s.flat_first = number;
  }
  s.before2 = s.before;
  s.before = v.scaled;
}

void plausibility_check::end_flat(std::size_t q) {
  quantity_state& s = state_[q];
  const quantity_limits& l = limits_.quantity[q];
  if (l.flat_on && s.flat_length >= l.flat && s.flat_length >= 2) {
    warning w;
    w.line = s.flat_first;
    w.quantity = static_cast<std::uint8_t>(q + 1);
    w.test = flat;
    w.value = s.flat_value;
    w.other = {static_cast<std::int64_t>(s.flat_length), 0};
    w.text = s.flat_text;
    keep(std::move(w));
  }
  s.flat_length = 0;
}

std::string plausibility_check::format(const warning& w, std::int64_t usual_step) const {
  std::string text{textio::program_name};
  text += ": " + file_ + ':' + std::to_string(w.line) + ": warning: ";
  const bool integer = w.quantity == 3;  // dir
  const quantity_limits* l = w.quantity == 0 ? nullptr : &limits_.quantity[w.quantity - 1u];
  const auto value = [integer](std::int64_t v) { return decimal_text(v, integer); };
  switch (w.test) {
    case gap:
      text += "gap time " + date_text(w.date) + " after " +
              std::to_string(w.step != 0 ? w.step : w.value) + " h, usual step " +
              (usual_step != 0 ? std::to_string(usual_step) + " h" : std::string("none"));
      break;
    case order:
      text += "order time " + date_text(w.date) + " not later than " + date_text(w.date2);
      break;
    case range: {
      std::string shown;
      if (w.special) {
        const std::string_view field(w.field.data(), w.field.size());
        shown = field.substr(field.find_first_not_of(' '));
      } else {
        shown = value(w.value);
      }
      text += "range " + std::string(quantity_names[w.quantity - 1u]) + ' ' + shown +
              " outside " + decimal_text(l->min, integer) + " to " + decimal_text(l->max, integer);
      break;
    }
    case spike:
      text += "spike " + std::string(quantity_names[w.quantity - 1u]) + ' ' + value(w.value) +
              " between " + value(w.other[0]) + " and " + value(w.other[1]) + ", more than " +
              decimal_text(l->spike, integer) + " from their mean";
      break;
    case rate:
      text += "rate " + std::string(quantity_names[w.quantity - 1u]) + ' ' + value(w.value) +
              " from " + value(w.other[0]) + " in " + std::to_string(w.other[1]) +
              " h, more than " + decimal_text(l->rate, integer) + " an hour";
      break;
    default:
      text += "flat " + std::string(quantity_names[w.quantity - 1u]) + ' ' + value(w.value) +
              " on " + std::to_string(w.other[0]) + " lines, " + std::to_string(l->flat) +
              " or more";
      break;
  }
  text += ": ";
  text += textio::shown_line(w.text.view());
  text += '\n';
  return text;
}

plausibility_summary plausibility_check::finish(std::string& text) {
  for (std::size_t q = 0; q < quantity_names.size(); ++q) end_flat(q);
  plausibility_summary summary;
  // The usual step: the most common, the shorter of two as common.
  std::int64_t usual = 0;
  for (const std::int64_t d : steps_seen_) {
    const std::uint64_t lines = steps_[static_cast<std::size_t>(d)].lines;
    const std::uint64_t best = usual == 0 ? 0 : steps_[static_cast<std::size_t>(usual)].lines;
    if (lines > best || (lines == best && d < usual)) usual = d;
  }
  summary.usual_step = usual;
  summary.largest_gap = longest_step_ > usual ? longest_step_ : 0;

  std::uint64_t total = plain_count_;
  summary.warnings = plain_per_quantity_;
  summary.time_warnings = plain_time_;
  if (limits_.gap_on) {
    for (const std::int64_t d : steps_seen_) {
      if (d > usual) summary.time_warnings += steps_[static_cast<std::size_t>(d)].lines;
      if (d > usual) total += steps_[static_cast<std::size_t>(d)].lines;
    }
  }
  if (usual != 0) {
    for (std::size_t q = 0; q < quantity_names.size(); ++q) {
      summary.warnings[q] += steps_[static_cast<std::size_t>(usual)].spikes[q];
      total += steps_[static_cast<std::size_t>(usual)].spikes[q];
    }
  }

  // The warnings that hold with this usual step, in the order of the lines.
  std::vector<const warning*> shown;
  for (const warning& w : kept_) {
    if (w.step == 0 || (w.test == gap && w.step > usual) || (w.test == spike && w.step == usual)) {
      shown.push_back(&w);
    }
  }
  std::sort(shown.begin(), shown.end(), [](const warning* a, const warning* b) {
    return a->line != b->line ? a->line < b->line
                              : order_key(a->quantity, a->test) < order_key(b->quantity, b->test);
  });
  if (shown.size() > shown_warnings) shown.resize(shown_warnings);
  for (const warning* w : shown) text += format(*w, usual);
  if (total > shown.size()) {
    text += std::string(textio::program_name) + ": " + file_ + ": " +
            std::to_string(total - shown.size()) + " more warnings\n";
  }
  return summary;
}

}  // namespace convert
