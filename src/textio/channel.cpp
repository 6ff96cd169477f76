// SPDX-License-Identifier: Apache-2.0
#include "textio/channel.h"

#include <algorithm>
#include <cerrno>
#include <span>
#include <stdexcept>

#include "platform/cpus.h"
#include "platform/files.h"
#include "textio/write_behind.h"

namespace textio {

template <typename Hand>
void channel_table::through_writer(Hand&& hand_over) {
  try {
    hand_over();
  } catch (...) {
    writer_.reset();
    throw;
  }
}

void channel_table::write_record_through_writer(int channel, std::string_view chars) {
  through_writer([&] {
    writer_->record(channel, chars);
    if (channel == console && console_terminal_) writer_->hand_over_now();
  });
}

void channel_table::write_record_set_through_writer(int first_channel, std::size_t count,
                                                    std::size_t record_size, record_builder build,
                                                    const void* state, std::size_t state_size) {
  through_writer(
      [&] { writer_->record_set(first_channel, count, record_size, build, state, state_size); });
  if (!writer_->pays() && writer_when_ == writer_thread::when_it_pays) finish_writer();
}
namespace {

std::string_view trim_trailing_blanks(std::string_view name) {
  const std::size_t last = name.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string_view{} : name.substr(0, last + 1);
}

}  // namespace

channel_table::channel_table(int out_fd) {
  for (std::size_t i = 0; i < slots_.size(); ++i) outputs_[i] = &slots_[i].out;
  slot& out = slots_[console];
  out.open = true;
  out.fd = out_fd;
  console_terminal_ = platform::is_terminal(out_fd);
  out.out.open_console(out_fd, console_terminal_);
}

channel_table::~channel_table() { static_cast<void>(clean_up()); }

void channel_table::start_writer(writer_thread when) {
  if (writer_ || when == writer_thread::never) return;
  if (when == writer_thread::when_it_pays && platform::usable_cpus() < 2) return;
  writer_when_ = when;
  writer_ = write_behind::start(outputs_);
}

void channel_table::finish_writer() {
  if (writer_) through_writer([&] { writer_->finish(); });
  writer_.reset();
}

void channel_table::drain_writer() {
  if (writer_) through_writer([&] { writer_->drain(); });
}

void channel_table::out_of_range() { throw std::out_of_range("channel number out of range"); }

void channel_table::not_reading() { throw std::logic_error("channel not open for reading"); }

void channel_table::too_many_records() { throw std::logic_error("record set too large"); }

void channel_table::fail(const statement& at_statement, std::string_view message) const {
  std::string_view name;
  if (at_statement.channel != no_channel && at(at_statement.channel).open) {
    name = at(at_statement.channel).name;
  }
  textio::fail(at_statement, name, message);
}

void channel_table::fail_open(const statement& at_statement, std::string_view name,
                              int error_number) const {
  fail(at_statement, open_message(name, error_number));
}

void channel_table::check_not_open(const statement& at_statement,
                                   const platform::file_id& id) const {
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    const slot& s = slots_[i];
    if (i != console && s.open && s.id == id) {
      fail(at_statement, format_message(message_id::already_open));
    }
  }
}

void channel_table::open_read(const statement& at_statement, std::string_view name) {
  slot& s = at(at_statement.channel);
  if (s.open) throw std::logic_error("channel already open");
  std::string trimmed{trim_trailing_blanks(name)};
  platform::file_info info;
  // The look before the open describes a regular file: it stands for the look after it, one
  // system call fewer for each data file. A file replaced between the two is read to its own end
  // (record_input::expect_size).
  bool looked = false;
  if (writer_) {
    // Opening a device or a pipe can be seen from outside: it waits for the writes before it.
    looked =
        platform::info_of_name(trimmed, info) == 0 && info.kind == platform::file_kind::regular;
    if (!looked) drain_writer();
  }
  int fd = platform::open_for_reading(trimmed);
  if ((fd == -EMFILE || fd == -ENFILE) && writer_ && writer_->closes_pending()) {
    // Descriptors that the writer has yet to close hold the places this one needs.
    drain_writer();
    fd = platform::open_for_reading(trimmed);
  }
  if (fd < 0) fail_open(at_statement, trimmed, -fd);
  if (!looked) {
    if (const int error_number = platform::info_of(fd, info)) {
      platform::close(fd);
      fail_open(at_statement, trimmed, error_number);
    }
  }
  if (info.kind == platform::file_kind::directory) {
    platform::close(fd);
    fail_open(at_statement, trimmed, EISDIR);
  }
  try {
    check_not_open(at_statement, info.id);
    const bool sized = info.kind == platform::file_kind::regular && info.size > 0;
    // A file smaller than a block is read into a block of its size and one byte more, in one
    // read; one that grows meanwhile is read on in that block.
    const std::size_t block = sized && info.size < record_input::default_block_size
                                  ? static_cast<std::size_t>(info.size) + 1
                                  : record_input::default_block_size;
    std::unique_ptr<record_input> in = std::move(s.idle_in);
    if (in) {
      in->restart(fd, block);
    } else {
      in = std::make_unique<record_input>(fd, block);
    }
    if (sized) in->expect_size(info.size);
    s.in = std::move(in);
  } catch (...) {
    platform::close(fd);
    throw;
  }
  connect(s, fd, info, std::move(trimmed));
}

void channel_table::open_write(const statement& at_statement, std::string_view name) {
  slot& s = at(at_statement.channel);
  if (s.open) throw std::logic_error("channel already open");
  drain_writer();  // creating or emptying a file can be seen from outside
  std::string trimmed{trim_trailing_blanks(name)};
  platform::file_info info;
  // Decided before the open, which would empty a file that another channel still reads.
  if (platform::info_of_name(trimmed, info) == 0) check_not_open(at_statement, info.id);
  s.out.obtain_block();
  const int fd = platform::open_for_writing(trimmed);
  if (fd < 0) fail_open(at_statement, trimmed, -fd);
  if (const int error_number = platform::info_of(fd, info)) {
    platform::close(fd);
    fail_open(at_statement, trimmed, error_number);
  }
  connect(s, fd, info, std::move(trimmed));
  s.out.open_file(fd, s.name);
}

void channel_table::connect(slot& s, int fd, const platform::file_info& info, std::string name) {
  s.open = true;
  s.fd = fd;
  s.id = info.id;
  s.name = std::move(name);
}

std::string channel_table::line_at(int channel, std::uint64_t offset, std::size_t limit) const {
  const slot& s = at(channel);
  std::string text(limit, '\0');
  std::size_t got = 0;
  while (got < limit) {
    const std::ptrdiff_t n = platform::read_at(s.fd, text.data() + got, limit - got, offset + got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  text.resize(std::min(got, text.find_first_of("\n\r")));
  return text;
}

void channel_table::close(int channel) {
  slot& s = at(channel);
  if (!s.open || channel == console) return;
  if (s.in && writer_) {
    // The writer closes it in its place among the writes (the close of a pipe's read end can
    // be seen from outside), one system call fewer on this thread. The channel is free before
    // the hand-over, which may report a refusal: the descriptor is the writer's then all the same.
    const int fd = s.fd;
    release(s);
    through_writer([&] { writer_->close_file(fd); });
    return;
  }
  if (!s.in) drain_writer();
  const bool writing = s.out.is_open();
  std::string refused;
  if (writing) refused = s.out.write_out();
  const int error_number = platform::close(s.fd);
  if (refused.empty() && error_number != 0 && writing) refused = s.out.refuse(error_number);
  release(s);
  if (!refused.empty()) throw failure{status_stopped, {std::move(refused)}};
}

void channel_table::release(slot& s) {
  s.open = false;
  s.fd = -1;
  if (s.in) s.idle_in = std::move(s.in);
  s.out.close();
}

void channel_table::write_free_form(int channel, std::initializer_list<out_item> items) {
  free_form_.clear();
  append_free_form(free_form_, std::span<const out_item>(items.begin(), items.size()));
  write_record(channel, free_form_);
}

void channel_table::stop_on_failure(const statement& at_statement, read_result result) {
  record_input* const in =
      at_statement.channel != no_channel ? at(at_statement.channel).in.get() : nullptr;
  if (in != nullptr && in->error() != 0) fail(at_statement, platform::error_text(in->error()));
  if (result) return;
  const std::string_view name =
      in != nullptr ? std::string_view(at(at_statement.channel).name) : "";
  failure stop = statement_failure(at_statement, name, format_message(result));
  if (in != nullptr) {
    stop.context = result.kind == read_outcome::end
                       ? line_context{std::string(name), in->last_line(),
                                      format_message(message_id::end_of_file_shown)}
                       : line_context{std::string(name), in->line_number(),
                                      shown_line(in->current_line(shown_line_length + 1))};
  }
  throw stop;
}

void channel_table::skip_record(const statement& at_statement) {
  const bool skipped = input(at_statement.channel).skip_record();
  stop_on_failure(at_statement, read_result{skipped ? read_outcome::success : read_outcome::end});
}

std::vector<std::string> channel_table::clean_up() noexcept {
  std::vector<std::string> report;
  const auto collect = [&report](const std::vector<std::string>& lines) noexcept {
    try {
      report.insert(report.end(), lines.begin(), lines.end());
    } catch (...) {
      // Only the memory for a report line can fail here; the channel is closed already.
    }
  };
  // The writer first: it may still hold records for the channels closed below.
  try {
    try {
      finish_writer();
    } catch (const failure& f) {
      collect(f.lines);
    } catch (const std::exception& fault) {
      collect(internal_failure(fault.what()).lines);
    }
  } catch (...) {
    // Only the memory for the report line can fail here.
  }
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    if (i == console || !slots_[i].open) continue;
    try {
      close(static_cast<int>(i));
    } catch (const failure& f) {
      collect(f.lines);
    } catch (...) {
    }
  }
  // The console last: when it shares a file with the report, the report comes first.
  try {
    std::string refused = slots_[console].out.write_out();
    if (!refused.empty()) collect({std::move(refused)});
  } catch (...) {
  }
  return report;
}

}  // namespace textio
