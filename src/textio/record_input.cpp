#include "textio/record_input.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace textio {

record_input::record_input(int fd) : block_(new char[block_size]), data_(block_.get()), fd_(fd) {}

record_input::record_input(std::string_view record)
    : data_(record.data()), len_(record.size()), drained_(true) {}

bool record_input::refill() {
  if (drained_) return false;
  if (pos_ > 0) {
    std::memmove(block_.get(), block_.get() + pos_, len_ - pos_);
    len_ -= pos_;
    pos_ = 0;
  }
  for (;;) {
    const ssize_t n = ::read(fd_, block_.get() + len_, block_size - len_);
    if (n > 0) {
      len_ += static_cast<std::size_t>(n);
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error_ = errno;
    drained_ = true;
    return false;
  }
}

int record_input::peek_slow() {
  // A CR needs the byte after it, so keep two bytes in view while the file has them.
  while (pos_ + 1 >= len_ && refill()) {
  }
  if (pos_ == len_) {
    width_ = 0;
    return at_end_ ? end_of_data : line_end;
  }
  const auto c = static_cast<unsigned char>(data_[pos_]);
  width_ = 1;
  if (c == '\n') return line_end;
  if (c == '\r' && pos_ + 1 < len_ && data_[pos_ + 1] == '\n') {
    width_ = 2;
    return line_end;
  }
  return c;
}

bool record_input::skip_record() {
  if (fd_ < 0) {
    pos_ = len_;
    return true;
  }
  if (at_end_) return false;
  if (!skip_through_lf()) at_end_ = true;
  return !at_end_;
}

bool record_input::skip_through_lf() {
  for (;;) {
    const void* lf = std::memchr(data_ + pos_, '\n', len_ - pos_);
    if (lf != nullptr) {
      pos_ = static_cast<std::size_t>(static_cast<const char*>(lf) - data_) + 1;
      return true;
    }
    pos_ = len_;
    if (!refill()) return false;
  }
}

bool record_input::read_line(std::span<char> line, std::size_t& used) {
  if (pos_ == len_ && !refill()) return false;
  std::size_t count = 0;
  for (;;) {
    const char* start = data_ + pos_;
    const char* end = data_ + len_;
    const void* lf = std::memchr(start, '\n', len_ - pos_);
    const char* limit = lf != nullptr ? static_cast<const char*>(lf) : end;
    const void* cr = std::memchr(start, '\r', static_cast<std::size_t>(limit - start));
    const char* stop = cr != nullptr ? static_cast<const char*>(cr) : limit;
    const auto chars = static_cast<std::size_t>(stop - start);
    const std::size_t copied = std::min(chars, line.size() - count);
    std::memcpy(line.data() + count, start, copied);
    count += copied;
    if (copied < chars) {
      // Longer than the line: the rest goes, through the next LF only.
      pos_ += copied;
      skip_through_lf();
      break;
    }
    pos_ += chars;
    if (stop != end) {
      ++pos_;
      if (*stop == '\r' && (pos_ < len_ || refill()) && data_[pos_] == '\n') ++pos_;
      break;
    }
    if (!refill()) break;  // the last line has no line end
  }
  used = count;
  std::memset(line.data() + count, ' ', line.size() - count);
  return true;
}

}  // namespace textio
