// SPDX-License-Identifier: Apache-2.0
#include "convert/field_memo.h"

#include <bit>
#include <cstdint>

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
  digits.offset = offset_;
  clean_record(std::bit_cast<double>(conv), record, digits);
  offset_ = digits.offset;
  real_field(record.hs, digits.reals[value_index::hs], entry.value.field);
  real_field(record.watlev, digits.reals[value_index::watlev], entry.level.field);
  entry.conv = conv;
  entry.text = text;
  return true;
}

}  // namespace convert
