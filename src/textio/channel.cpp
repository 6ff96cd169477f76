#include "textio/channel.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace textio {
namespace {

std::string_view trim_trailing_blanks(std::string_view name) {
  const std::size_t last = name.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string_view{} : name.substr(0, last + 1);
}

/// Opens `name` with `flags`; a name holding a NUL byte names no file the system can open.
/// The file never takes descriptor 0, 1 or 2: when one of them was closed at start, writes meant
/// for standard output or reports meant for standard error must fail, not land in the file.
int open_name(const std::string& name, int flags) {
  if (name.find('\0') != std::string::npos) {
    errno = ENOENT;
    return -1;
  }
  int fd = -1;
  do {
    fd = ::open(name.c_str(), flags | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0 || fd > STDERR_FILENO) return fd;
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  const int error_number = errno;
  ::close(fd);
  errno = error_number;
  return moved;
}

}  // namespace

channel_table::channel_table(int out_fd) : console_is_terminal_(::isatty(out_fd) == 1) {
  slot& out = slots_[console];
  out.open = true;
  out.writing = true;
  out.fd = out_fd;
  if (!console_is_terminal_) out.block.reset(new char[block_size]);
}

channel_table::~channel_table() { static_cast<void>(clean_up()); }

channel_table::slot& channel_table::at(int channel) {
  if (channel < 0 || static_cast<std::size_t>(channel) >= slots_.size()) {
    throw std::out_of_range("channel number out of range");
  }
  return slots_[static_cast<std::size_t>(channel)];
}

const channel_table::slot& channel_table::at(int channel) const {
  return const_cast<channel_table*>(this)->at(channel);
}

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

void channel_table::check_not_open(const statement& at_statement, dev_t dev, ino_t ino) const {
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    const slot& s = slots_[i];
    if (i != console && s.open && s.dev == dev && s.ino == ino) {
      fail(at_statement, format_message(message_id::already_open));
    }
  }
}

void channel_table::open_read(const statement& at_statement, std::string_view name) {
  slot& s = at(at_statement.channel);
  if (s.open) throw std::logic_error("channel already open");
  std::string trimmed{trim_trailing_blanks(name)};
  const int fd = open_name(trimmed, O_RDONLY);
  if (fd < 0) fail_open(at_statement, trimmed, errno);
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const int error_number = errno;
    ::close(fd);
    fail_open(at_statement, trimmed, error_number);
  }
  if (S_ISDIR(info.st_mode)) {
    ::close(fd);
    fail_open(at_statement, trimmed, EISDIR);
  }
  try {
    check_not_open(at_statement, info.st_dev, info.st_ino);
    s.in = std::make_unique<record_input>(fd);
  } catch (...) {
    ::close(fd);
    throw;
  }
  connect(s, fd, info, std::move(trimmed), false);
}

void channel_table::open_write(const statement& at_statement, std::string_view name) {
  slot& s = at(at_statement.channel);
  if (s.open) throw std::logic_error("channel already open");
  std::string trimmed{trim_trailing_blanks(name)};
  struct stat info {};
  // Decided before the open, which would empty a file that another channel still reads.
  if (trimmed.find('\0') == std::string::npos && ::stat(trimmed.c_str(), &info) == 0) {
    check_not_open(at_statement, info.st_dev, info.st_ino);
  }
  if (!s.block) s.block.reset(new char[block_size]);
  const int fd = open_name(trimmed, O_WRONLY | O_CREAT | O_TRUNC);
  if (fd < 0) fail_open(at_statement, trimmed, errno);
  if (::fstat(fd, &info) != 0) {
    const int error_number = errno;
    ::close(fd);
    fail_open(at_statement, trimmed, error_number);
  }
  connect(s, fd, info, std::move(trimmed), true);
}

void channel_table::connect(slot& s, int fd, const struct stat& info, std::string name,
                            bool writing) {
  s.open = true;
  s.writing = writing;
  s.refused = false;
  s.fd = fd;
  s.dev = info.st_dev;
  s.ino = info.st_ino;
  s.used = 0;
  s.name = std::move(name);
}

int channel_table::write_all(int fd, const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, bytes, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;  // took nothing and named no error: retrying could loop for ever
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

std::string channel_table::describe(int channel) const {
  if (channel == console) return "standard output";
  std::string what = "file '";
  what += at(channel).name;
  what += '\'';
  return what;
}

std::string channel_table::flush(slot& s, int channel) {
  if (s.refused || s.used == 0) return {};
  const int error_number = write_all(s.fd, s.block.get(), s.used);
  s.used = 0;
  if (error_number == 0) return {};
  s.refused = true;
  return refused_output_line(describe(channel), error_number);
}

void channel_table::write_record_slow(int channel, std::string_view chars) {
  slot& s = at(channel);
  if (!s.open || !s.writing) throw std::logic_error("channel not open for writing");
  if (s.refused) return;
  if (!s.block) {  // the console on a terminal: each record in one write, at once
    terminal_record_.assign(chars);
    terminal_record_ += "\r\n";
    const int error_number = write_all(s.fd, terminal_record_.data(), terminal_record_.size());
    if (error_number != 0) {
      s.refused = true;
      throw failure{status_stopped, {refused_output_line(describe(channel), error_number)}};
    }
    return;
  }
  std::string refused = flush(s, channel);
  if (!refused.empty()) throw failure{status_stopped, {std::move(refused)}};
  if (char* const out = place_record(channel, chars.size())) {
    std::memcpy(out, chars.data(), chars.size());
    return;
  }
  // A record larger than the block goes out on its own.
  int error_number = write_all(s.fd, chars.data(), chars.size());
  if (error_number == 0) error_number = write_all(s.fd, "\r\n", 2);
  if (error_number != 0) {
    s.refused = true;
    throw failure{status_stopped, {refused_output_line(describe(channel), error_number)}};
  }
}

void channel_table::close(int channel) {
  slot& s = at(channel);
  if (!s.open || channel == console) return;
  std::string refused;
  if (s.writing) refused = flush(s, channel);
  const int error_number = ::close(s.fd) == 0 ? 0 : errno;
  if (refused.empty() && error_number != 0 && s.writing && !s.refused) {
    refused = refused_output_line(describe(channel), error_number);
  }
  s.open = false;
  s.fd = -1;
  s.in.reset();
  if (!refused.empty()) throw failure{status_stopped, {std::move(refused)}};
}

record_input& channel_table::input(int channel) {
  slot& s = at(channel);
  if (!s.open || s.writing) throw std::logic_error("channel not open for reading");
  return *s.in;
}

void channel_table::require(const statement& at_statement, read_result result) {
  record_input* const in =
      at_statement.channel != no_channel ? at(at_statement.channel).in.get() : nullptr;
  if (in != nullptr && in->error() != 0) fail(at_statement, std::strerror(in->error()));
  if (result) return;
  const std::string_view name =
      in != nullptr ? std::string_view(at(at_statement.channel).name) : "";
  failure stop = statement_failure(at_statement, name, format_message(result));
  if (in != nullptr) {
    stop.context = result.kind == read_outcome::end
                       ? line_context{std::string(name), in->last_line(), "end of file"}
                       : line_context{std::string(name), in->line_number(),
                                      shown_line(in->current_line(shown_line_length + 1))};
  }
  throw stop;
}

void channel_table::skip_record(const statement& at_statement) {
  const bool skipped = input(at_statement.channel).skip_record();
  require(at_statement, read_result{skipped ? read_outcome::success : read_outcome::end});
}

bool channel_table::read_line(const statement& at_statement, std::size_t width,
                              std::string_view& line) {
  // A refused read ends the lines that came complete before it; it stops the run at the first
  // line it cut off.
  const bool read = input(at_statement.channel).next_line(width, line);
  if (!read) require(at_statement, read_result{});
  return read;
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
    std::string refused = flush(slots_[console], console);
    if (!refused.empty()) collect({std::move(refused)});
  } catch (...) {
  }
  return report;
}

}  // namespace textio
