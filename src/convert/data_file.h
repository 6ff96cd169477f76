// SPDX-License-Identifier: Apache-2.0
#pragma once

// A station's data file as the conversion and the check read it alike: opened on the data
// channel, its header line skipped, then read one data line at a time, with the line's number and
// place in the file for the reports and for reading a line again.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "convert/data_line.h"
#include "convert/statements.h"
#include "textio/channel.h"

namespace convert {

/// A station's data file on `data_channel`: opened, its header line skipped, then read a data
/// line at a time, as a conversion and a check read it alike.
class data_file {
 public:
  /// The data file `name` (as the station list gives it), not opened yet.
  data_file(textio::channel_table& channels, std::string_view name)
      : channels_(channels), name_(name) {}

  /// Opens the file on `data_channel`; a refused open stops the run.
  void open();

  /// Skips the header line; a file without one stops the run with "End of file".
  void skip_header();

  /// Makes `line()` the next data line and `number()` its number in the file; false at the end
  /// of the file or at a line that begins with a blank, which ends the data lines. A refused
  /// read stops the run.
  bool next() {
    number_ = input_->line_number();
    // The channel's read of a line, from the input it stays open on.
    if (!input_->next_line(line_length, line_)) [[unlikely]] {
      stop_on_refused_read();
      return false;
    }
    // An empty line counts as one that begins with a blank.
    return !line_.empty() && line_.front() != ' ';
  }

  /// The current data line, without its line end, cut to `line_length`.
  std::string_view line() const { return line_; }

  /// The number of the current line in the file, counted from 1.
  std::size_t number() const { return number_; }

  /// The number of the line the file stands on: the one a failed read stopped at.
  std::size_t line_number() const { return input_->line_number(); }

  /// The identity of the file, as the system reports it.
  textio::channel_table::file_identity identity() const { return channels_.identity(data_channel); }

  /// Where the line that `next` reads starts in the file.
  std::uint64_t next_offset() const { return input_->offset(); }

  /// Makes the current line the context of `stop`, a failure met on it.
  void add_context(textio::failure& stop) const;

  /// The line that starts at `offset` of the file read again, at most `length` characters of
  /// it; empty when the file cannot be read there.
  std::string line_at(std::uint64_t offset, std::size_t length) const;

  /// Closes the file; the data channel is free afterwards.
  void close() { channels_.close(data_channel); }

 private:
  /// Stops the run when the read that found no next line was refused, as the channel's read does.
  void stop_on_refused_read();

  textio::channel_table& channels_;
  std::string_view name_;
  textio::record_input* input_ = nullptr;  // the channel's input, once open
  std::string_view line_;
  std::size_t number_ = 0;
};

}  // namespace convert
