#pragma once

#include "convert/plausibility.h"
#include "textio/channel.h"

namespace convert {

/// Reads the station list and every station's data file in the current directory as a run
/// would, creating and writing no series file. Every problem that would stop a run goes to
/// `err_fd` as "zad2vorne: NAME:N: MESSAGE: TEXT" and checking goes on; a summary of each
/// station goes to `out_fd`. The values a run would write are tested against `limits`; what they
/// find goes to `err_fd` as warnings, "zad2vorne: NAME:N: warning: ...". Returns 2 when a run
/// would stop, else 3 when there are warnings, else 0; memory that runs out, and a summary that
/// cannot be written, stop the check as they stop a run.
int check_network(textio::channel_table& channels, int out_fd, int err_fd,
                  const plausibility_limits& limits = default_limits());

}  // namespace convert
