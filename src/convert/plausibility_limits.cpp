// SPDX-License-Identifier: Apache-2.0
#include "convert/plausibility_limits.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <vector>

#include "convert/messages.h"
#include "platform/files.h"
#include "textio/failure.h"

namespace convert {
namespace {

/// The limits file is read whole; a longer one is refused rather than filling memory.
constexpr std::size_t longest_limits_file = std::size_t{1} << 20;

constexpr std::int64_t unit = scaled_unit;

/// How a limit's text was read.
enum class limit_read { value, negative, bad };

/// Reads a decimal of at most 4 decimals and at most `largest_limit` ten-thousandths, with a
/// sign as the data files allow one, into `scaled`; `negative` for a value below 0 where
/// `signed_ok` is false, `bad` for any other text.
limit_read read_limit(std::string_view text, bool signed_ok, std::int64_t& scaled) {
  // At most one sign is taken off; a second one, as in "--5", meets the digit test below and makes
  // the text bad.
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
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
    if (c < '0' || c > '9') return limit_read::bad;
    // Decimals are counted as written, so a fifth one is refused even when it is a zero: "1.0000"
    // is read, "1.00000" is bad.
    if (point && ++decimals > 4) return limit_read::bad;
    ++digits;
    value = value * 10 + (c - '0');
    // Testing after each digit keeps `value` at or below 10^12 before the next multiplication by
    // 10, so a text of any length is refused before the sum can overflow.
    if (value > largest_limit) return limit_read::bad;
  }
  // An empty text, a lone sign and a lone point end here; ".5" and "5." have a digit and are read.
  if (digits == 0) return limit_read::bad;
  // Fills up to four decimals so that the digits count ten-thousandths: "2.5" left 25 with one
  // decimal, and three more factors of 10 make it 25000. The largest product, 10^12 times 10^4,
  // still fits.
  for (; decimals < 4; ++decimals) value *= 10;
  // The test in the loop saw the digits before scaling: "100000001" passes there as 100000001 but
  // is 1000000010000 here, above the limit.
  if (value > largest_limit) return limit_read::bad;
  // "-0" is not below 0, so it is read as 0 even where no sign is wanted.
  if (negative && value != 0 && !signed_ok) return limit_read::negative;
  scaled = negative ? -value : value;
  return limit_read::value;
}

/// The whole file `name`, at most `longest_limits_file` bytes; a refusal stops the program, a
/// file not opened without a line, a read refused or a file too long at the line it stopped in.
std::string read_whole_file(std::string_view name) {
  const std::string path(name);
  std::string text;
  // Throws on both paths, so nothing after a call to it runs. It holds `text` by reference because
  // the line number comes from what had been read when the reading stopped.
  const auto refuse = [&name, &text](const std::string& message, bool at_line) {
    if (!at_line) {
      throw textio::failure{textio::status_stopped,
                            {report_line(message_id::at_file, {name, message})}};
    }
    const std::size_t line = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    throw textio::failure{
        textio::status_stopped,
        {report_line(message_id::at_line, {name, std::to_string(line + 1), message})}};
  };
  if (const int error_number = platform::read_whole_file(path, text, longest_limits_file)) {
    if (error_number == EFBIG) refuse(format_message(message_id::limits_too_long, {name}), true);
    // A file not opened, or a read refused at once (a directory), has read no line.
    refuse(textio::open_message(name, error_number), !text.empty());
  }
  return text;
}

}  // namespace

std::string limit_text(std::int64_t scaled) {
  std::string text = scaled_text(scaled, true);
  // A whole number comes back without a point and must leave here, or the trimming below would
  // turn "20" into "2". With a point only decimals are trimmed: 25000 gives "2.5000", then "2.5".
  if (text.find('.') == std::string::npos) return text;
  text.erase(text.find_last_not_of('0') + 1);
  if (text.back() == '.') text.pop_back();
  return text;
}

std::string scaled_text(std::int64_t scaled, bool integer) {
  const bool negative = scaled < 0;
  // Negating as unsigned gives the right magnitude even for the smallest 64-bit value, whose
  // negative does not fit a signed one.
  const std::uint64_t magnitude =
      negative ? 0u - static_cast<std::uint64_t>(scaled) : static_cast<std::uint64_t>(scaled);
  // The sign is written apart from the digits because the whole part may be 0: -5000 becomes
  // "-0.5000", where a signed quotient would lose the minus.
  std::string text = negative ? "-" : "";
  text += std::to_string(magnitude / unit);
  if (integer && magnitude % unit == 0) return text;
  // Adding `unit` keeps the leading zeros of the decimals: 25 becomes 10025, and without its first
  // digit "0025".
  std::string decimals = std::to_string(magnitude % unit + unit);  // "1dddd"
  text += '.';
  text += decimals.substr(1);
  return text;
}

plausibility_limits default_limits() {
  // Every test starts switched on by the member defaults; `set` fills in numbers only, and the
  // direction's two exceptions are switched off at the end.
  plausibility_limits limits;
  //                     min         max        spike       rate       flat lines
  const auto set = [&limits](std::size_t q, std::int64_t min, std::int64_t max, std::int64_t spike,
                             std::int64_t rate, std::uint64_t flat) {
    quantity_limits& l = limits.quantity[q];
    l.min = min;
    l.max = max;
    l.spike = spike;
    l.rate = rate;
    l.flat = flat;
  };
  set(0, 0, 20 * unit, 2 * unit, 3 * unit, 24);           // hs, m
  set(1, 1, 30 * unit, 5 * unit, 5 * unit, 24);           // tm, s: above 0
  set(2, 0, 360 * unit, 0, 0, 24);                        // dir, degrees
  set(3, 1, 30 * unit, 10 * unit, 10 * unit, 24);         // tp, s: above 0
  set(4, -20 * unit, 20 * unit, unit / 2, 2 * unit, 12);  // watlev, m
  // A direction wraps at 360: the mean of 350 and 10 is not 180.
  limits.quantity[2].spike_on = false;
  limits.quantity[2].rate_on = false;
  return limits;
}

// Writes the words in the order `read_limits` takes them, so the text read back sets the same
// switches and the same limits of the tests that are on. The numbers of a test that is off are not
// written.
std::string limits_text(const plausibility_limits& limits) {
  std::string text;
  for (std::size_t q = 0; q < quantity_names.size(); ++q) {
    const quantity_limits& l = limits.quantity[q];
    const std::string name(quantity_names[q]);
    const auto limit = [](bool on, std::int64_t value) {
      return on ? limit_text(value) : std::string("off");
    };
    text += name + " range " + (l.range_on ? limit_text(l.min) + ' ' + limit_text(l.max) : "off") +
            '\n';
    text += name + " spike " + limit(l.spike_on, l.spike) + '\n';
    text += name + " rate " + limit(l.rate_on, l.rate) + '\n';
    text += name + " flat " + (l.flat_on ? std::to_string(l.flat) : "off") + '\n';
  }
  text += std::string("time range ") + (limits.time_range_on ? "on" : "off") + '\n';
  text += std::string("time gap ") + (limits.gap_on ? "on" : "off") + '\n';
  text += std::string("time order ") + (limits.order_on ? "on" : "off") + '\n';
  return text;
}

// Works line by line on top of what `limits` already holds: a test that no line names keeps its
// setting, and of two lines for one test the later one wins.
void read_limits(std::string_view name, plausibility_limits& limits) {
  const std::string text = read_whole_file(name);
  std::size_t number = 0;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    // A last line without a line end runs to the end of the text; `start` then passes the size and
    // ends the loop.
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    start = end + 1;
    ++number;
    line = line.substr(0, line.find('#'));
    std::vector<std::string_view> words;
    for (std::size_t at = 0; at < line.size();) {
      // The carriage return counts as a blank, so lines ending in "\r\n" give the same words.
      const std::size_t word = line.find_first_not_of(" \t\r", at);
      if (word == std::string_view::npos) break;
      const std::size_t word_end = std::min(line.find_first_of(" \t\r", word), line.size());
      words.push_back(line.substr(word, word_end - word));
      at = word_end;
    }
    // Blank and comment lines are skipped only after `number` has counted them, so messages give
    // the line's place in the file.
    if (words.empty()) continue;
    const auto refuse = [&](message_id id, std::string_view s1, std::string_view s2 = {}) {
      throw textio::failure{
          textio::status_stopped,
          {report_line(message_id::at_line, {name, std::to_string(number),
                                             format_message(id, {textio::shown_line(s1), s2})})}};
    };
    const std::string_view quantity = words[0];
    if (words.size() < 2) refuse(message_id::limits_value_count, quantity);
    const std::string_view test = words[1];
    const std::string what = textio::shown_line(quantity) + ' ' + textio::shown_line(test);
    // Only a lone "off" switches a test off; in "hs range off 5" it is read as the minimum and
    // refused as a bad value.
    const bool off = words.size() == 3 && words[2] == "off";
    if (quantity == "time") {
      bool* const switched = test == "range"   ? &limits.time_range_on
                             : test == "gap"   ? &limits.gap_on
                             : test == "order" ? &limits.order_on
                                               : nullptr;
      if (switched == nullptr) refuse(message_id::limits_unknown_test, test, quantity);
      if (words.size() != 3) refuse(message_id::limits_value_count, what);
      if (!off && words[2] != "on") refuse(message_id::limits_bad_value, words[2], what);
      *switched = !off;
      continue;
    }
    // The name must match exactly, and its place in `quantity_names` is the index into
    // `limits.quantity`, so both must keep one order.
    const auto known = std::find(quantity_names.begin(), quantity_names.end(), quantity);
    if (known == quantity_names.end()) {
      refuse(message_id::limits_unknown_quantity, quantity);
    }
    quantity_limits& l = limits.quantity[static_cast<std::size_t>(known - quantity_names.begin())];
    if (test == "range") {
      if (off) {
        l.range_on = false;
        continue;
      }
      if (words.size() != 4) refuse(message_id::limits_value_count, what);
      // Both ends are read into locals and compared first, so a refused line leaves the old range
      // whole. Equal ends are accepted.
      std::int64_t min = 0;
      std::int64_t max = 0;
      if (read_limit(words[2], true, min) != limit_read::value) {
        refuse(message_id::limits_bad_value, words[2], what);
      }
      if (read_limit(words[3], true, max) != limit_read::value) {
        refuse(message_id::limits_bad_value, words[3], what);
      }
      if (min > max) refuse(message_id::limits_min_above_max, what);
      l.range_on = true;
      l.min = min;
      l.max = max;
      continue;
    }
    if (test != "spike" && test != "rate" && test != "flat") {
      refuse(message_id::limits_unknown_test, test, quantity);
    }
    if (words.size() != 3) refuse(message_id::limits_value_count, what);
    // Returns only when a value was read; it uses the third word, so the word count must have been
    // tested before.
    const auto read_value = [&](std::int64_t& value) {
      const limit_read got = read_limit(words[2], false, value);
      if (got == limit_read::negative) refuse(message_id::limits_negative, words[2], what);
      if (got == limit_read::bad) refuse(message_id::limits_bad_value, words[2], what);
    };
    if (test == "flat") {
      std::int64_t lines = 0;
      if (!off) {
        read_value(lines);
        // Whole lines: the value read has no decimals, so its ten-thousandths end in four zeros.
        const bool whole = words[2].find('.') == std::string_view::npos &&
                           lines >= static_cast<std::int64_t>(smallest_flat) * unit;
        if (!whole) refuse(message_id::limits_bad_value, words[2], what);
        // "24" was read as 240000 and gives 24 lines here; "1" is 10000, below the 20000 that two
        // lines need, and "24.0" is refused for its point.
        l.flat = static_cast<std::uint64_t>(lines / unit);
      }
      l.flat_on = !off;
      continue;
    }
    std::int64_t value = 0;
    if (!off) read_value(value);
    (test == "spike" ? l.spike_on : l.rate_on) = !off;
    // Giving a value also switches the test on, as "dir rate 5" does for one that is off by
    // default, while "off" leaves the stored number as it was.
    if (!off) (test == "spike" ? l.spike : l.rate) = value;
  }
}

}  // namespace convert
