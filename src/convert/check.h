#pragma once

#include "textio/channel.h"

namespace convert {

/// Reads the station list and every station's data file in the current directory as a run
/// would, creating and writing no series file. Every problem that would stop a run goes to
/// `err_fd` as "zad2vorne: NAME:N: MESSAGE: TEXT" and checking goes on; a summary of each
/// station goes to `out_fd`. Returns 0 when a run would complete, 2 when it would stop; memory
/// that runs out, and a summary that cannot be written, stop the check as they stop a run.
int check_network(textio::channel_table& channels, int out_fd, int err_fd);

}  // namespace convert
