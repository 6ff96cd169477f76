#pragma once

#include <span>

#include "textio/channel.h"

namespace convert {

/// Converts the stations of the station list in the current directory into the five series
/// files. A failure stops it by throwing `textio::failure`; channels left open are the caller's.
void run(textio::channel_table& channels);

/// Runs the program for the command-line arguments `args` (without the program's name), with
/// standard output `out_fd` and standard error `err_fd`: a failure becomes its report on
/// `err_fd`, then every channel is closed. Returns the exit status.
int run_program(int out_fd, int err_fd, std::span<const char* const> args = {});

}  // namespace convert
