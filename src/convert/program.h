// SPDX-License-Identifier: Apache-2.0
#pragma once

// The program as the entry point calls it: the command line read and acted on, a failure turned
// into its report, the channels closed, and the exit status (textio/exit_status.h) returned.

#include <span>

#include "textio/channel.h"

namespace convert {

/// Runs the program for the command-line arguments `args` (without the program's name), with
/// standard output `out_fd` and standard error `err_fd`: a failure becomes its report on
/// `err_fd`, then every channel is closed. Returns the exit status. `writer` chooses the writer
/// thread of a conversion; only tests and benchmarks choose other than the default.
int run_program(int out_fd, int err_fd, std::span<const char* const> args = {},
                textio::writer_thread writer = textio::writer_thread::when_it_pays);

}  // namespace convert
