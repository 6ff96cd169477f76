// SPDX-License-Identifier: Apache-2.0
#include "convert/record.h"

namespace convert {
namespace {

/// The cleaning of a quantity: at or below -1 it is missing, its digits no longer carried. NaN
/// compares false and stays.
void clean_value(double& value, carried_decimal& digits) {
  if (value <= -1) {
    value = missing;
    digits.carried = false;
  }
}

}  // namespace

void clean_record(double conv, data_record& record, carried_digits& digits) {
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
