// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "convert/plausibility.h"
#include "textio/channel.h"

namespace convert {

/// How a check reports: in text for a reader, or in JSON Lines for a program.
enum class check_format { text, jsonl };

/// What a check tests, how it reports, and how its exit status tells about warnings.
struct check_options {
  plausibility_limits limits = default_limits();  ///< of the plausibility tests
  bool strict = false;  ///< warnings without a problem give `status_warnings`, not 0
  check_format format = check_format::text;
};

/// The exit status of a strict check that found warnings and no problem.
inline constexpr int status_warnings = 3;

/// Reads the station list and every station's data file in the current directory as a run
/// would, creating and writing no series file. Every problem that would stop a run goes to
/// `err_fd` as "zad2vorne: NAME:N: MESSAGE: TEXT" and checking goes on; a summary of each
/// station goes to `out_fd`. The values a run would write are tested against the options' limits;
/// what they find goes to `err_fd` as warnings, "zad2vorne: NAME:N: warning: ...". Returns 2 when
/// a run would stop, else `status_warnings` when the check is strict and there are warnings, else
/// 0; memory that runs out, and a summary that cannot be written, stop the check as they stop a
/// run. In `check_format::jsonl` everything goes to `out_fd` instead, one JSON object a line:
/// the limits, every problem and every warning (none capped), each station, and a summary.
int check_network(textio::channel_table& channels, int out_fd, int err_fd,
                  const check_options& options = {});

}  // namespace convert
