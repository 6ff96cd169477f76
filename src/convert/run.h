#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "textio/channel.h"

namespace convert {

/// Converts the stations of the station list in the current directory into the five series
/// files, with a writer thread as `writer` says. A failure stops it by throwing
/// `textio::failure`; channels left open are the caller's.
void run(textio::channel_table& channels,
         textio::writer_thread writer = textio::writer_thread::when_it_pays);

/// Makes `line` the next data line of the open data file and `number` its number in the file;
/// false at the end of the file or at a line that begins with a blank, which ends the data lines.
/// A refused read stops the run.
bool next_data_line(textio::channel_table& channels, std::string_view& line, std::size_t& number);

/// Runs the program for the command-line arguments `args` (without the program's name), with
/// standard output `out_fd` and standard error `err_fd`: a failure becomes its report on
/// `err_fd`, then every channel is closed. Returns the exit status. `writer` chooses the writer
/// thread of a conversion; only tests and benchmarks choose other than the default.
int run_program(int out_fd, int err_fd, std::span<const char* const> args = {},
                textio::writer_thread writer = textio::writer_thread::when_it_pays);

}  // namespace convert
