// SPDX-License-Identifier: Apache-2.0
#include "convert/field_memo.h"

#include <bit>
#include <cstdint>
#include <limits>

#include "convert/record.h"

namespace convert {

// Each entry is made as a line's record is: read as its item, cleaned by `clean_record` with the
// offset, then written by the functions that write the record lines. The cleaning treats every
// value of a record on its own, so a record that holds the text in one item and is missing the
// others gives that item the line's field.

field_memo::field_memo() {
  data_record record;
  carried_digits digits;
  clean_record(no_offset, record, digits);
  real_field(record.watlev, digits.reals[value_index::watlev], missing_level_.field);
}

bool field_memo::learn(text_word text, integer_entry& entry) {
  value_memo::integer_entry read;
  if (!learn_integer(text, read)) return false;
  data_record record;
  carried_digits digits;
  record.hour = read.value;
  record.dir = read.value;
  digits.dir = read.digits;
  clean_record(no_offset, record, digits);
  entry.hour = record.hour;
  direction_field(record.dir, digits.dir, entry.dir.field);
  entry.text = text;
  return true;
}

bool field_memo::learn(text_word text, std::uint64_t conv, real_entry& entry) {
  value_memo::real_entry read;
  if (!learn_real(text, read)) return false;
  data_record record;
  carried_digits digits;
  record.hs = read.value;
  digits.reals[value_index::hs] = read.digits;
  record.watlev = read.value;
  digits.reals[value_index::watlev] = read.digits;
  digits.offset = shifted_.offset;
  clean_record(std::bit_cast<double>(conv), record, digits);
  shifted_.offset = digits.offset;
  real_field(record.hs, digits.reals[value_index::hs], entry.value.field);
  real_field(record.watlev, digits.reals[value_index::watlev], entry.level.field);
  entry.conv = conv;
  // The cleaned digits before the shift, which the item hs has.
  const carried_decimal& cleaned = digits.reals[value_index::hs];
  entry.scaled = cleaned.scaled & ((std::uint64_t{1} << 62) - 1);  // below 10^12 when carried
  entry.negative = cleaned.negative;
  entry.shifts = cleaned.carried;
  entry.text = text;
  return true;
}

const field_memo::real_entry* field_memo::real_missed(text_word text, std::uint64_t conv,
                                                      real_entry& entry) {
  if (entry.text == text && shift_level(conv, entry)) return &entry;
  return learn(text, conv, entry) ? &entry : nullptr;
}

bool field_memo::shift_level(std::uint64_t conv, real_entry& entry) {
  const double offset = std::bit_cast<double>(conv);
  // No offset leaves the level as the line gave it: made with the entry by `learn`.
  if (!entry.shifts || offset == no_offset) return false;
  // A level carried and not cleaned away is not missing either: `clean_record` shifts it so.
  carried_decimal& level = shifted_.reals[value_index::watlev];
  level = {entry.scaled, entry.negative != 0, true};
  shift_level_digits(offset, shifted_);
  if (!level.carried) return false;
  // Written from the digits, which the sum is not needed for.
  real_field(std::numeric_limits<double>::quiet_NaN(), level, entry.level.field);
  entry.conv = conv;
  return true;
}

}  // namespace convert
