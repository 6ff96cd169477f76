// SPDX-License-Identifier: Apache-2.0
#include "textio/record_output.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "platform/files.h"
#include "textio/failure.h"

namespace textio {

int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const std::ptrdiff_t n = platform::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      // A descriptor that a parent made non-blocking (a launcher's pipe) refuses nothing: it
      // takes the bytes once the reader has made room.
      if (n == -EAGAIN || n == -EWOULDBLOCK) {
        if (const int error_number = platform::wait_until_writable(fd)) return error_number;
        continue;
      }
      return static_cast<int>(-n);
    }
    if (n == 0) return EIO;  // took nothing and named no error: retrying could loop for ever
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

void record_output::obtain_block(std::size_t size) {
  if (block_ && block_size_ == size) return;
  block_.reset(new char[size]);
  block_size_ = size;
}

void record_output::open_file(int fd, std::string_view file_name) {
  obtain_block(output_block_size);
  start(fd, false);
  file_name_ = file_name;
}

void record_output::open_console(int fd, bool terminal) {
  if (!terminal) obtain_block(console_block_size);
  start(fd, terminal);
  console_ = true;
}

void record_output::start(int fd, bool per_record) {
  fd_ = fd;
  per_record_ = per_record;
  refused_ = false;
  console_ = false;
  file_name_ = {};
  next_ = block_.get();
  room_ = per_record ? 0 : block_size_;
  written_ = 0;
}

void record_output::close() {
  fd_ = -1;
  file_name_ = {};
  next_ = block_.get();
  room_ = 0;
}

void write_standard_output(int fd, std::string_view bytes) {
  if (const int error_number = write_all(fd, bytes)) {
    throw failure{status_stopped, {refused_standard_output_line(error_number)}};
  }
}

std::string record_output::refuse(int error_number) {
  if (refused_) return {};
  refused_ = true;
  next_ = block_.get();
  room_ = 0;
  if (console_) return refused_standard_output_line(error_number);
  return refused_output_line(file_name_, error_number);
}

std::string record_output::write_out() { return write_block(false); }

std::string record_output::write_block(bool whole_pages) {
  const auto used = static_cast<std::size_t>(next_ - block_.get());
  if (refused_ || used == 0) return {};
  std::size_t out = used;
  // A file's write ends at a multiple of the page size, the rest kept for the next one: the
  // system then fills whole pages of the file, not the end of one and later the rest of it
  // again, which costs it a tenth more time for 256 KiB writes.
  if (whole_pages && !console_) {
    const std::uint64_t end = (written_ + used) & ~std::uint64_t{page_size - 1};
    if (end > written_) out = static_cast<std::size_t>(end - written_);
  }
  const int error_number = write_all(fd_, {block_.get(), out});
  written_ += out;
  std::memmove(block_.get(), block_.get() + out, used - out);
  room_ += out;
  next_ -= out;
  if (error_number == 0) return {};
  return refuse(error_number);
}

void record_output::write_record_slow(std::string_view chars) {
  if (!is_open()) throw std::logic_error("channel not open for writing");
  if (refused_) return;
  if (per_record_) {  // a terminal: each record in one write, at once
    terminal_record_.assign(chars);
    terminal_record_ += "\r\n";
    const int error_number = write_all(fd_, terminal_record_);
    if (error_number != 0) throw failure{status_stopped, {refuse(error_number)}};
    return;
  }
  std::string refused = write_block(true);
  if (!refused.empty()) throw failure{status_stopped, {std::move(refused)}};
  if (char* const out = place_record(chars.size())) {
    std::memcpy(out, chars.data(), chars.size());
    return;
  }
  // A record larger than the block goes out on its own, after what the block kept.
  refused = write_out();
  if (!refused.empty()) throw failure{status_stopped, {std::move(refused)}};
  int error_number = write_all(fd_, chars);
  if (error_number == 0) error_number = write_all(fd_, "\r\n");
  if (error_number != 0) throw failure{status_stopped, {refuse(error_number)}};
}

}  // namespace textio
