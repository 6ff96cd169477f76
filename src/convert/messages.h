// SPDX-License-Identifier: Apache-2.0
#pragma once

// The program's own report texts (a refused command line, a check's problems and warnings, a
// refused limits file) in one table indexed by an enum, and the lines of a report that begin with
// the program's name. The record layer's texts are textio's (failure.h).

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "textio/failure.h"

namespace convert {

/// The program's name, which begins the lines it adds to the reports.
inline constexpr std::string_view program_name = "zad2vorne";

/// The texts of the program's own reports: a refused command line, a check's problems and
/// warnings, a refused limits file; `format_message` gives them. The record layer's texts are
/// `textio::message_id`'s.
enum class message_id : std::uint8_t {
  at_line,
  problem_at_line,
  more_problems,
  more_warnings,
  warning_line,
  warning_line_alone,
  unexpected_argument,
  needs_directory,
  needs_file,
  limits_needs_check,
  strict_needs_check,
  format_needs_check,
  unknown_format,
  needs_format,
  try_help,
  cannot_change_directory,
  limits_unknown_quantity,
  limits_unknown_test,
  limits_value_count,
  limits_bad_value,
  limits_min_above_max,
  limits_too_long,
  limits_negative,
  at_file,
  warning_gap,
  warning_gap_no_step,
  warning_order,
  warning_range,
  warning_spike,
  warning_rate,
  warning_flat,
  warning_time_range,
  warning_time_no_hour,
  count,  ///< the number of messages, not a message
};

/// The text of `id`, each "%s" taking the next of `texts`.
std::string format_message(message_id id, std::initializer_list<std::string_view> texts = {});

/// "zad2vorne: " and the text of `id`: a line of the program's own in a report.
std::string report_line(message_id id, std::initializer_list<std::string_view> texts = {});

/// "zad2vorne: NAME:N: TEXT", the line that follows a report to point at the line of a file.
std::string context_line(const textio::line_context& at);

}  // namespace convert
