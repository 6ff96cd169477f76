// SPDX-License-Identifier: Apache-2.0
// Free-form reads of every item list the program uses, from an in-memory record and from a file,
// and the round trip of every real through the free-form writer.
//
// Input: byte 0 picks the item list (its value mod 5) and the source (in memory, a file read in
// the default block, or a file read in a block of 1 to 64 bytes, so that the reads cross refills);
// byte 1 gives that block's size and where the bytes start in it; the rest is read. Bytes 1 to 8
// also give the double of the round trip.

#include "textio/free_form_reader.h"

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "textio/free_form_writer.h"
#include "textio/plain_value.h"
#include "textio/record_input.h"

namespace {

constexpr std::size_t max_input = 4096;
constexpr std::size_t text_length = 120;  // every text column of the station table
constexpr std::size_t guard = 16;
constexpr char guard_byte = '\x5a';
constexpr char text_unset = '\x01';
constexpr std::int32_t integer_unset = -123456789;
constexpr std::uint64_t real_unset_bits = 0x7ff4000000000bad;  // a NaN no read produces
// The small blocks of a file source: up to this many bytes, so that the reads cross refills.
constexpr std::size_t max_small_block = 64;

// The item lists of the program: i integer, r real, t text of 120 characters.
constexpr std::string_view shapes[] = {
    "i",       // station count
    "ttrrtr",  // station record: stnid, filename, lon, lat, datum, conv
    "irrirr",  // six-value read of a data line
    "irrir",   // five-value read
    "",        // skip of one record
};

/// The targets of one read, each text between guard bytes.
class targets {
 public:
  explicit targets(std::string_view kinds) : kinds_(kinds) {
    integers_.assign(kinds.size(), integer_unset);
    reals_.assign(kinds.size(), std::bit_cast<double>(real_unset_bits));
    texts_.assign(kinds.size() * (text_length + 2 * guard), guard_byte);
    for (std::size_t i = 0; i < kinds.size(); ++i) {
      if (kinds[i] == 'i') {
        items_.emplace_back(integers_[i]);
      } else if (kinds[i] == 'r') {
        items_.emplace_back(reals_[i]);
      } else {
        const std::span<char> text = text_of(i);
        std::fill(text.begin(), text.end(), text_unset);
        items_.emplace_back(text);
      }
    }
  }

  std::span<const textio::list_item> items() const { return items_; }

  /// True when item `i` still holds its start value.
  bool unchanged(std::size_t i) const {
    if (kinds_[i] == 'i') return integers_[i] == integer_unset;
    if (kinds_[i] == 'r') return std::bit_cast<std::uint64_t>(reals_[i]) == real_unset_bits;
    const std::span<const char> text = text_of(i);
    return std::all_of(text.begin(), text.end(), [](char c) { return c == text_unset; });
  }

  /// True when no byte around a text target was written.
  bool guards_intact() const {
    for (std::size_t i = 0; i < kinds_.size(); ++i) {
      const char* slot = texts_.data() + i * (text_length + 2 * guard);
      for (std::size_t j = 0; j < guard; ++j) {
        if (slot[j] != guard_byte || slot[guard + text_length + j] != guard_byte) return false;
      }
    }
    return true;
  }

  /// True when no text target holds an LF: line ends never become characters of a value.
  bool texts_free_of_lf() const {
    for (std::size_t i = 0; i < kinds_.size(); ++i) {
      if (kinds_[i] != 't') continue;
      const std::span<const char> text = text_of(i);
      if (std::find(text.begin(), text.end(), '\n') != text.end()) return false;
    }
    return true;
  }

  /// The values of all targets, bitwise.
  std::string bytes() const {
    std::string all(reinterpret_cast<const char*>(integers_.data()),
                    integers_.size() * sizeof(std::int32_t));
    all.append(reinterpret_cast<const char*>(reals_.data()), reals_.size() * sizeof(double));
    all += texts_;
    return all;
  }

 private:
  std::span<char> text_of(std::size_t i) {
    return {texts_.data() + i * (text_length + 2 * guard) + guard, text_length};
  }
  std::span<const char> text_of(std::size_t i) const {
    return {texts_.data() + i * (text_length + 2 * guard) + guard, text_length};
  }

  std::string_view kinds_;
  std::vector<std::int32_t> integers_;
  std::vector<double> reals_;
  std::string texts_;
  std::vector<textio::list_item> items_;
};

bool is_list_input_message(textio::message_id msg) {
  using textio::message_id;
  switch (msg) {
    case message_id::bad_integer:
    case message_id::integer_overflow:
    case message_id::bad_real:
    case message_id::invalid_string:
    case message_id::zero_repeat:
    case message_id::repeat_overflow:
    case message_id::read_type:
      return true;
    default:
      return false;
  }
}

/// The properties of one finished read of `t`.
void check_read(const textio::read_result& result, const targets& t, std::size_t item_count) {
  fuzz::check(t.guards_intact(), "a text target was written beyond its 120 characters");
  fuzz::check(t.texts_free_of_lf(), "a text target holds an LF");
  const std::string message = textio::format_message(result);
  fuzz::check(message.find('%') == std::string::npos, "message with an unfilled placeholder");
  switch (result.kind) {
    case textio::read_outcome::success:
      fuzz::check(result.msg == textio::message_id::none, "success carries a message");
      break;
    case textio::read_outcome::end:
      fuzz::check(message == "End of file", "end condition not reported as End of file");
      break;
    case textio::read_outcome::error: {
      fuzz::check(is_list_input_message(result.msg), "error with a message of no list input");
      fuzz::check(result.item >= 1 && static_cast<std::size_t>(result.item) <= item_count,
                  "error item number outside the list");
      if (result.msg == textio::message_id::read_type) {
        fuzz::check(result.found != result.expected, "read type error between equal kinds");
      }
      // The failing item and all later ones keep their values.
      for (std::size_t i = static_cast<std::size_t>(result.item) - 1; i < item_count; ++i) {
        fuzz::check(t.unchanged(i), "an item at or after the failing one was assigned");
      }
      break;
    }
  }
}

/// Reads the file source, in blocks of `block` bytes, until a read does not succeed; returns the
/// first read's targets and result through the arguments.
void read_file_source(std::string_view kinds, std::string_view text, std::size_t block,
                      std::size_t skipped, std::string& first_bytes,
                      textio::read_result& first_result) {
  const int fd = fuzz::memory_file(text, skipped);
  if (fd < 0) return;
  textio::record_input in(fd, block);
  if (skipped > 0) fuzz::check(in.skip_record(), "skip of the placing record failed");
  // Every read that succeeds consumes at least one record: through an LF, or the final line end.
  const auto line_feeds = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  std::size_t successes = 0;
  for (;;) {
    targets t(kinds);
    const textio::read_result result = textio::read_list(in, t.items());
    check_read(result, t, kinds.size());
    if (successes == 0) {
      first_bytes = t.bytes();
      first_result = result;
    }
    if (!result) {
      if (result.kind == textio::read_outcome::end) {
        fuzz::check(in.at_end(), "end condition on a file that is not at its end");
        targets again(kinds);
        fuzz::check(textio::read_list(in, again.items()).kind == textio::read_outcome::end,
                    "a read after the end condition did not end");
      }
      break;
    }
    ++successes;
    fuzz::check(successes <= line_feeds + 1, "a read succeeded without consuming a record");
  }
  ::close(fd);
}

/// A real written free-form reads back as the same double; NaN stays NaN.
void check_round_trip(double value) {
  const std::array<char, 25> field = textio::free_form_real(value);
  const std::string_view text(field.data(), field.size());
  if (std::isfinite(value) && value != 0) {
    const bool exponent_form = text[20] == 'E';
    fuzz::check(exponent_form || text.substr(20) == "     ",
                "fixed form without 5 trailing blanks");
  }
  textio::record_input in(text);
  double back = 0;
  const textio::list_item item[] = {back};
  fuzz::check(static_cast<bool>(textio::read_list(in, item)), "a written real does not read back");
  if (std::isnan(value)) {
    fuzz::check(std::isnan(back), "NaN did not read back as NaN");
  } else if (std::bit_cast<std::uint64_t>(back) != std::bit_cast<std::uint64_t>(value)) {
    std::fprintf(stderr, "round trip: %a written as '%.*s' read back as %a\n", value,
                 static_cast<int>(text.size()), text.data(), back);
    fuzz::check(false, "a written real read back as another double");
  }
}

/// The scanner of plain values agrees with the full reader on a record's first value where it
/// takes it: a value of the plain form ending at a blank or the record's end, which the first
/// item's conversion accepts.
void check_plain_value(std::string_view kinds, std::string_view text) {
  if (kinds.empty() || kinds[0] == 't') return;
  const std::string copy(text);  // with the NUL that ends every scan
  const std::size_t start = copy.find_first_not_of(" \t");
  if (start == std::string::npos) return;
  const textio::plain_value v = textio::scan_plain_value(copy.c_str() + start);
  if (*v.end != ' ' && *v.end != '\t' && v.end != copy.c_str() + copy.size()) return;
  std::int32_t integer = integer_unset;
  double real = 0;
  if (!(kinds[0] == 'i' ? v.to_int32(integer) : v.to_real(real))) return;
  std::int32_t full_integer = integer_unset;
  double full_real = 0;
  std::vector<textio::list_item> item;
  if (kinds[0] == 'i') {
    item.emplace_back(full_integer);
  } else {
    item.emplace_back(full_real);
  }
  textio::record_input in(text);
  fuzz::check(textio::read_list(in, item).kind == textio::read_outcome::success,
              "the full reader refused a plain value");
  fuzz::check(integer == full_integer &&
                  std::bit_cast<std::uint64_t>(real) == std::bit_cast<std::uint64_t>(full_real),
              "the plain value differs from the full reader's");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2 || size > max_input) return -1;
  if (size >= 9) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, data + 1, sizeof bits);
    check_round_trip(std::bit_cast<double>(bits));
  }
  const std::string_view kinds = shapes[data[0] % 5];
  const int source = data[0] / 5 % 3;  // 0 in memory, 1 a file, 2 a file across refills
  const std::size_t block =
      source == 2 ? 1 + data[1] % max_small_block : textio::record_input::default_block_size;
  const std::size_t skipped = source == 2 ? data[1] / max_small_block : 0;
  const std::string_view text = fuzz::as_text(data + 2, size - 2);

  // In memory: one read of a fresh record, as the data-line reads do.
  targets memory(kinds);
  textio::record_input record(text);
  const textio::read_result memory_result = textio::read_list(record, memory.items());
  check_read(memory_result, memory, kinds.size());

  check_plain_value(kinds, text);

  const bool one_record = text.find('\n') == std::string_view::npos;
  if (source == 0 && !(one_record && !kinds.empty())) return 0;
  std::string file_bytes;
  textio::read_result file_result;
  read_file_source(kinds, text, block, skipped, file_bytes, file_result);

  // A record without LF reads the same from memory and from a file, except that the file's final
  // skip needs an LF that is not there.
  if (one_record && !kinds.empty()) {
    fuzz::check(file_bytes == memory.bytes(), "memory and file sources assigned differently");
    const bool same = file_result.kind == memory_result.kind &&
                      file_result.msg == memory_result.msg &&
                      file_result.item == memory_result.item;
    const bool skip_at_end = memory_result.kind == textio::read_outcome::success &&
                             file_result.kind == textio::read_outcome::end;
    fuzz::check(same || skip_at_end, "memory and file sources ended differently");
  }
  return 0;
}
