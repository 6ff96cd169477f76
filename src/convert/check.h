// SPDX-License-Identifier: Apache-2.0
#pragma once

// The check (`--check`): the station list and every data file read as a run reads them, with
// nothing created or written, every problem that would stop a run reported and checking gone on,
// the values tested for plausibility, and a summary of each station, in text or in JSON Lines.

#include "convert/plausibility.h"
#include "textio/channel.h"

namespace convert {

/// How a check reports: in text for a reader, or in JSON Lines for a program.
enum class check_format { text, jsonl };

/// What a check tests, how it reports, and how its exit status tells about warnings.
struct check_options {
  plausibility_limits limits = default_limits();  ///< of the plausibility tests
  bool strict = false;  ///< warnings without a problem give `textio::status_warnings`, not 0
  check_format format = check_format::text;
};

/// Reads the station list and every station's data file in the current directory as a run
/// would, creating and writing no series file. Every problem that would stop a run goes to
/// `err_fd` as "zad2vorne: NAME:N: MESSAGE: TEXT" and checking goes on; a summary of each
/// station goes to `out_fd`. The values a run would write are tested against the options' limits;
/// what they find goes to `err_fd` as warnings, "zad2vorne: NAME:N: warning: ...". Returns
/// `textio::status_stopped` when a run would stop, else `textio::status_warnings` when the check
/// is strict and there are warnings, else `textio::status_ok`; memory that runs out, and a
/// summary that cannot be written, stop the check as they stop a run. In `check_format::jsonl`
/// everything goes to `out_fd` instead, one JSON object a line: the limits, every problem and
/// every warning (none capped), each station, and a summary.
int check_network(textio::channel_table& channels, int out_fd, int err_fd,
                  const check_options& options = {});

}  // namespace convert
