// SPDX-License-Identifier: Apache-2.0
#pragma once

// The record of one data line: its date, hour and quantities as the line gives them, the value
// that stands for one it does not give, and the cleaning that turns the record into what the
// series files write. Everything else in the conversion (the parsers, the checks, the writers)
// builds on this record; it depends on nothing of theirs.

#include <cstdint>

#include "convert/carried_digits.h"

namespace convert {

/// The value written for a quantity that is missing or was cleaned away.
inline constexpr std::int32_t missing = -999;

/// The datum offset that stands for "add no offset": the water levels are written as read.
inline constexpr double no_offset = -9999.0;

/// The date, hour and quantities of one data line.
struct data_record {
  std::int32_t year = 0;
  std::int32_t month = 0;
  std::int32_t day = 0;
  std::int32_t hour = missing;
  double hs = missing;
  double tm = missing;
  std::int32_t dir = missing;
  double tp = missing;
  double watlev = missing;
};

/// The cleaning of a quantity: at or below -1 it is missing, its digits no longer carried. NaN
/// compares false and stays.
inline void clean_value(double& value, carried_decimal& digits) {
  if (value <= -1) {
    value = missing;
    digits.carried = false;
  }
}

/// Cleans the values of `record` that a data line gave, and their digits with them: a quantity
/// at or below -1 (a direction below 0) becomes missing, an hour above 99 is read as HHMM, and
/// the water level is shifted by `conv` unless it is missing or `conv` is `no_offset`. Inline:
/// it runs for every data line.
[[gnu::always_inline]] inline void clean_record(double conv, data_record& record,
                                                carried_digits& digits) {
  clean_value(record.hs, digits.reals[value_index::hs]);
  if (record.dir < 0) {
    record.dir = missing;
    digits.dir.carried = false;
  }
  clean_value(record.tm, digits.reals[value_index::tm]);
  clean_value(record.tp, digits.reals[value_index::tp]);
  clean_value(record.watlev, digits.reals[value_index::watlev]);
  if (record.hour > 99) record.hour /= 100;
  // A missing water level stays missing: the offset would turn it into a fabricated value.
  if (conv != no_offset && record.watlev != missing) {
    record.watlev += conv;
    shift_level_digits(conv, digits);
  }
}

}  // namespace convert
