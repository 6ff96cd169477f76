// SPDX-License-Identifier: Apache-2.0
#include "convert/messages.h"

#include <array>
#include <cstddef>

namespace convert {
namespace {

/// A message's text, beside its id so that the table can be checked.
struct message_format {
  // Read only by `in_order`, at compile time; `format_message` finds a text by its place alone.
  message_id id;
  std::string_view text;  ///< each "%s" is filled by format_message
};

// Indexed by the value of the id, so a new id needs its entry at the same place here as in the
// enumeration. The array's size comes from `message_id::count`: an entry too many does not
// compile, and one too few is caught by `in_order`. A change to the number or order of the "%s" in
// a text must be matched where that message is formatted, as nothing here compares them with the
// texts passed.
constexpr std::array<message_format, static_cast<std::size_t>(message_id::count)> message_formats =
    {{
        {message_id::at_line, "%s:%s: %s"},
        {message_id::problem_at_line, "%s:%s: %s: %s"},
        {message_id::more_problems, "%s: %s more problems"},
        {message_id::more_warnings, "%s: %s more warnings"},
        {message_id::warning_line, "%s:%s: warning: %s: %s"},
        {message_id::warning_line_alone, "%s:%s: warning: %s"},
        {message_id::unexpected_argument, "unexpected argument '%s'"},
        {message_id::needs_directory, "option '%s' needs a directory"},
        {message_id::needs_file, "option '--limits' needs a file"},
        {message_id::limits_needs_check, "option '--limits' needs '--check'"},
        {message_id::strict_needs_check, "option '--strict' needs '--check'"},
        {message_id::format_needs_check, "option '--format' needs '--check'"},
        {message_id::unknown_format, "unknown format '%s' (text or jsonl)"},
        {message_id::needs_format, "option '--format' needs a format (text or jsonl)"},
        {message_id::try_help, "Try '%s --help'."},
        {message_id::cannot_change_directory, "cannot change to directory '%s': %s"},
        {message_id::limits_unknown_quantity,
         "Unknown quantity '%s' (hs, tm, dir, tp, watlev or time)"},
        {message_id::limits_unknown_test, "Unknown test '%s' for %s"},
        {message_id::limits_value_count, "Wrong number of values for %s"},
        {message_id::limits_bad_value, "Bad limit '%s' for %s"},
        {message_id::limits_min_above_max, "Lower limit above the upper for %s"},
        {message_id::limits_too_long, "File '%s' is longer than 1 MiB"},
        {message_id::limits_negative, "Negative limit '%s' for %s: only a range may be below 0"},
        {message_id::at_file, "%s: %s"},
        {message_id::warning_gap, "gap time %s after %s h, usual step %s h"},
        {message_id::warning_gap_no_step, "gap time %s after %s h, usual step none"},
        {message_id::warning_order, "order time %s not later than %s"},
        {message_id::warning_range, "range %s %s outside %s to %s"},
        {message_id::warning_spike, "spike %s %s between %s and %s, more than %s from their mean"},
        {message_id::warning_rate, "rate %s %s from %s in %s h, more than %s an hour"},
        {message_id::warning_flat, "flat %s %s on %s lines, %s or more"},
        {message_id::warning_time_range, "range time %s does not exist"},
        {message_id::warning_time_no_hour, "range time %s without an hour"},
    }};

/// Whether every message stands at the place of its id, which makes the table complete.
constexpr bool in_order() {
  for (std::size_t i = 0; i < message_formats.size(); ++i) {
    // Entries left out at the end of the table are filled with zeros, so their id is that of place
    // 0 and differs from i: with the last entry missing, the last place holds id 0 and the result
    // is false.
    if (message_formats[i].id != static_cast<message_id>(i)) return false;
  }
  return true;
}
// Stops the build on a misplaced entry, which would otherwise give a wrong message at run time.
static_assert(in_order(), "a message out of its place in the table");

}  // namespace

// The index is not checked, so `id` must be one of the messages: `message_id::count` itself would
// read past the end of the table.
std::string format_message(message_id id, std::initializer_list<std::string_view> texts) {
  return textio::format_text(message_formats[static_cast<std::size_t>(id)].text, texts);
}

// Puts the program's name and a colon before the formatted message and adds no line end, which is
// left to the caller.
std::string report_line(message_id id, std::initializer_list<std::string_view> texts) {
  std::string line{program_name};
  line += ": ";
  line += format_message(id, texts);
  return line;
}

std::string context_line(const textio::line_context& at) {
  return report_line(message_id::at_line, {at.file_name, std::to_string(at.line), at.text});
}

}  // namespace convert
