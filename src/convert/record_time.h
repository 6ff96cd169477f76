// SPDX-License-Identifier: Apache-2.0
#pragma once

// The time of a data record: hours since 1970-01-01 00 UTC in the proleptic Gregorian calendar,
// and the one text of such a time, "YYYY-MM-DD HH". A record has a time when it gives an hour
// and its date exists: a month of 1 to 12, a day of 1 to the month's last, an hour of 0 to 24.
// Hour 24 is the next day's hour 0. The plausibility tests, the summary tables and the warnings
// all take their times from here.

#include <cstdint>
#include <string>

#include "convert/record.h"

namespace convert {

/// The time of a record that has none.
inline constexpr std::int64_t no_time = INT64_MIN;

/// The number of days of `month` (1 to 12) in `year`.
constexpr std::int32_t days_in_month(std::int32_t year, std::int32_t month) {
  constexpr std::int32_t days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  return month == 2 && leap ? 29 : days[month - 1];
}

/// Hours from 1970-01-01 00 to hour 0 of the date `year`-`month`-`day`, or `no_time` when there
/// is no such date.
std::int64_t day_time(std::int32_t year, std::int32_t month, std::int32_t day);

/// Whether `hour` is an hour of a day, 0 to 24 (24 being the next day's 0); the missing value
/// is not.
constexpr bool hour_exists(std::int32_t hour) { return hour >= 0 && hour <= 24; }

/// The time of `r` in hours from 1970-01-01 00, or `no_time` when it has no hour or its date or
/// hour does not exist.
std::int64_t time_of(const data_record& r);

/// The time `hours` (not `no_time`) as "YYYY-MM-DD HH", the year of at least four digits (and a
/// sign before a year below 0).
std::string time_text(std::int64_t hours);

/// The time `hours` (not `no_time`) in ISO 8601, "YYYY-MM-DDTHH:00:00Z".
std::string iso_time(std::int64_t hours);

/// The date and hour of `r` as its line gives them, each number as read: "YYYY-MM-DD HH", or
/// "YYYY-MM-DD" without an hour. For a record whose date or hour does not exist.
std::string given_date_text(const data_record& r);

}  // namespace convert
