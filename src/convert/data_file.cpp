// SPDX-License-Identifier: Apache-2.0
#include "convert/data_file.h"

#include "textio/failure.h"

namespace convert {

// Reads one station's file through the shared channel table. `open` must come first, as it sets
// the input that `next` reads, then `skip_header`, or the header would be read as data.
void data_file::open() {
  channels_.open_read(statements::open_data_file, name_);
  input_ = &channels_.input(data_channel);
}

void data_file::skip_header() { channels_.skip_record(statements::skip_first_line); }

// Returns when the input had simply ended, so that `next` can answer false.
void data_file::stop_on_refused_read() {
  channels_.stop_on_failure(statements::read_data_line, textio::read_result{});
}

void data_file::add_context(textio::failure& stop) const {
  stop.context = textio::line_context{std::string(name_), number_, textio::shown_line(line_)};
}

std::string data_file::line_at(std::uint64_t offset, std::size_t length) const {
  return channels_.line_at(data_channel, offset, length);
}

}  // namespace convert
