// SPDX-License-Identifier: Apache-2.0
#include "textio/record_input.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/files.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace textio {
namespace {

/// The characters of `look` bytes from `start` before the first CR or LF: `look` when there is
/// none. One pass looks for both, 16 bytes at a time where SSE2 is at hand: a data line is
/// short, and a call to find each would cost more than the search.
std::size_t line_length(const char* start, std::size_t look) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  for (; i + 16 <= look; i += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(start + i));
    const auto ends = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, lf), _mm_cmpeq_epi8(chunk, cr))));
    if (ends != 0) return i + static_cast<std::size_t>(std::countr_zero(ends));
  }
#endif
  for (; i < look; ++i) {
    if (start[i] == '\n' || start[i] == '\r') return i;
  }
  return look;
}

}  // namespace

record_input::record_input(int fd, std::size_t block_size)
    : record_input(fd, nullptr, std::max(block_size, min_block_size)) {}

record_input::record_input(int fd, std::unique_ptr<char[]> block, std::size_t block_size)
    : block_size_(block_size),
      block_(block ? std::move(block) : std::make_unique_for_overwrite<char[]>(block_size)),
      data_(block_.get()),
      fd_(fd) {}

void record_input::restart(int fd, std::size_t block_size) {
  block_size = std::max(block_size, min_block_size);
  if (!block_ || block_size_ < block_size) {
    *this = record_input(fd, block_size);
  } else {
    *this = record_input(fd, std::move(block_), block_size_);
  }
}

record_input::record_input(std::string_view record)
    : data_(record.data()), len_(record.size()), drained_(true) {}

bool record_input::refill() {
  if (drained_) return false;
  if (pos_ > 0) {
    if (line_start_ < pos_ && line_head_.size() < line_head_kept) {
      line_head_.append(data_ + line_start_,
                        std::min(pos_ - line_start_, line_head_kept - line_head_.size()));
    }
    line_start_ = 0;
    std::memmove(block_.get(), block_.get() + pos_, len_ - pos_);
    len_ -= pos_;
    pos_ = 0;
  }
  if (len_ == block_size_) return false;  // full: a read of nothing would look like the end
  for (;;) {
    const std::size_t asked = block_size_ - len_;
    const std::ptrdiff_t n = platform::read(fd_, block_.get() + len_, asked);
    if (n > 0) {
      len_ += static_cast<std::size_t>(n);
      read_total_ += static_cast<std::uint64_t>(n);
      // A short read of a regular file stops at its end as it is now. The size may have been
      // taken before the open, from a file replaced since: only when both agree is the end
      // known without the read of nothing.
      if (read_total_ == expected_size_ && static_cast<std::size_t>(n) < asked) drained_ = true;
      return true;
    }
    if (n < 0) error_ = static_cast<int>(-n);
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
      begin_line();
      return true;
    }
    pos_ = len_;
    if (!refill()) return false;
  }
}

bool record_input::next_line(std::size_t width, std::string_view& line) {
  // Mostly the line and the two bytes after it are in view already, or the data end in view:
  // the line's end is then found in the view, with nothing else to test.
  const std::size_t available = len_ - pos_;
  if (available >= width + 2 || drained_) [[likely]] {
    const char* const start = data_ + pos_;
    const std::size_t look = std::min(available, width + 1);
    const std::size_t length = line_length(start, look);
    if (length < look) [[likely]] {
      line = std::string_view(start, length);
      pos_ += length + 1;
      if (start[length] == '\r' && pos_ < len_ && data_[pos_] == '\n') ++pos_;
      begin_line();
      return true;
    }
  }
  return next_line_in_full(width, line);
}

bool record_input::next_line_in_full(std::size_t width, std::string_view& line) {
  // The line's first `width` characters and the two bytes after them come into view before the
  // view is made: a refill moves the bytes, so none may happen while the caller holds the line.
  const std::size_t wanted = std::min(width + 2, block_size_);
  while (len_ - pos_ < wanted && refill()) {
  }
  if (pos_ == len_) return false;
  const char* const start = data_ + pos_;
  const std::size_t available = len_ - pos_;
  // Fewer bytes in view with more to come: the block is full and smaller than those bytes, so
  // neither a line without its end nor a CR without the byte after it tells where the line ends.
  if (available < width + 2 && !drained_) return gather_line(width, line);
  // One character more than the width tells a line that is longer.
  const std::size_t look = std::min(available, width + 1);
  const std::size_t length = line_length(start, look);
  if (length < look) {  // the line end is in view, and so is an LF after a CR
    line = std::string_view(start, length);
    pos_ += length + 1;
    if (start[length] == '\r' && pos_ < len_ && data_[pos_] == '\n') ++pos_;
    begin_line();
    return true;
  }
  if (available <= width) {  // the last line, without a line end: the data have ended
    // Unless a refused read cut it short: a part of a line is no line.
    if (error_ != 0) return false;
    line = std::string_view(start, available);
    pos_ = len_;
    begin_line();
    return true;
  }
  // Longer than the width: its start is kept aside, since the skip of the rest, through the next
  // LF only, may refill the block.
  long_line_.assign(start, width);
  pos_ += width;
  skip_through_lf();
  line = long_line_;
  return true;
}

bool record_input::gather_line(std::size_t width, std::string_view& line) {
  long_line_.clear();
  for (;;) {
    const char* const start = data_ + pos_;
    // One character more than the width tells a line that is longer.
    const std::size_t look = std::min(len_ - pos_, width + 1 - long_line_.size());
    const std::size_t length = line_length(start, look);
    long_line_.append(start, length);
    pos_ += length;
    if (length < look) {
      const bool after_cr = data_[pos_] == '\r';
      ++pos_;
      // The LF of a CR LF may be past the block; the line is kept aside, so a refill may move it.
      if (after_cr && (pos_ < len_ || refill()) && data_[pos_] == '\n') ++pos_;
      begin_line();
      line = long_line_;
      return true;
    }
    if (long_line_.size() > width) {  // longer than the width: the rest goes through the next LF
      long_line_.resize(width);
      skip_through_lf();
      line = long_line_;
      return true;
    }
    // The whole view is taken and the line goes on past it.
    if (!refill()) {
      if (error_ != 0) return false;  // a part of a line is no line
      begin_line();
      line = long_line_;
      return true;
    }
  }
}

std::string record_input::current_line(std::size_t limit) {
  // One character more than the limit tells a CR of a CR LF from a CR inside the line.
  const std::size_t wanted = limit + 1;
  std::string text = line_head_.substr(0, wanted);
  std::size_t from = line_start_;
  for (;;) {
    const char* const start = data_ + from;
    const void* lf = std::memchr(start, '\n', len_ - from);
    const std::size_t length = lf != nullptr
                                   ? static_cast<std::size_t>(static_cast<const char*>(lf) - start)
                                   : len_ - from;
    const std::size_t taken = std::min(length, wanted - text.size());
    text.append(start, taken);
    if (lf != nullptr && taken == length) {
      if (!text.empty() && text.back() == '\r') text.pop_back();
      break;
    }
    if (text.size() == wanted) break;
    // The line goes on past the block: what is in view is in `text` already.
    line_start_ = pos_ = len_;
    if (!refill()) break;
    from = 0;
  }
  if (text.size() > limit) text.resize(limit);
  return text;
}

bool record_input::read_line(std::span<char> line, std::size_t& used) {
  std::string_view characters;
  if (!next_line(line.size(), characters)) return false;
  std::memcpy(line.data(), characters.data(), characters.size());
  std::memset(line.data() + characters.size(), ' ', line.size() - characters.size());
  used = characters.size();
  return true;
}

}  // namespace textio
