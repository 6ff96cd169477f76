// SPDX-License-Identifier: Apache-2.0
#include "convert/record_time.h"

namespace convert {
namespace {

// Converts between calendar dates and hours since 1970-01-01 00, and writes such times as text.
// day_time and time_of check a date before days_from_civil counts its days; append_time reverses
// the count for time_text and iso_time. Division rounds down throughout, so times before 1970 work
// too: hour -1 is day -1, hour 23.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  return a / b - (a % b != 0 && (a < 0) != (b < 0) ? 1 : 0);
}

/// Days from 1970-01-01 to an existing date, by eras of 400 years (the proleptic Gregorian
/// calendar repeats every 146097 days).
std::int64_t days_from_civil(std::int64_t year, std::int64_t month, std::int64_t day) {
  // January and February count to the year before, so a leap day falls at the end of its year.
  // 1970-01-01 becomes year 1969, era 4, year of era 369, day of year 306: 4 * 146097 + 135080 -
  // 719468 = 0.
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = floor_div(year, 400);
  const std::int64_t year_of_era = year - era * 400;
  const std::int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t day_of_era =
      year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

/// `value` in decimal with at least `digits` digits, zeros in front, a sign before a negative.
void append_padded(std::string& text, std::int64_t value, std::size_t digits) {
  // Negating as unsigned keeps the smallest int64 from overflowing. The sign is not counted in the
  // digits: -5 with four digits gives "-0005".
  const std::uint64_t magnitude =
      value < 0 ? 0u - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  const std::string shown = std::to_string(magnitude);
  if (value < 0) text += '-';
  if (shown.size() < digits) text.append(digits - shown.size(), '0');
  text += shown;
}

/// The date and hour of `hours`, the inverse of `days_from_civil` with the hour.
void append_time(std::string& text, std::int64_t hours, char between) {
  const std::int64_t days = floor_div(hours, 24);
  const std::int64_t hour = hours - days * 24;
  const std::int64_t z = days + 719468;
  const std::int64_t era = floor_div(z, 146097);
  const std::int64_t day_of_era = z - era * 146097;
  // The corrections take out the leap days before dividing by 365. The last term matters only on
  // day 146096, the era's final day, which would otherwise land in year 400 instead of 399.
  const std::int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const std::int64_t day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  // Months are numbered from March as 0, so 10 and 11 are January and February, which go back to
  // the next calendar year below.
  const std::int64_t mp = (5 * day_of_year + 2) / 153;
  const std::int64_t day = day_of_year - (153 * mp + 2) / 5 + 1;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
  append_padded(text, year, 4);
  text += '-';
  append_padded(text, month, 2);
  text += '-';
  append_padded(text, day, 2);
  text += between;
  append_padded(text, hour, 2);
}

}  // namespace

std::int64_t day_time(std::int32_t year, std::int32_t month, std::int32_t day) {
  // The month is checked first because days_in_month indexes its table with it.
  if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month)) return no_time;
  return days_from_civil(year, month, day) * 24;
}

std::int64_t time_of(const data_record& r) {
  if (!hour_exists(r.hour)) return no_time;
  const std::int64_t day = day_time(r.year, r.month, r.day);
  // no_time is passed on before the hour is added, since the sum would no longer equal it. Hour 24
  // needs no special case: on 1970-01-01 it gives 24, shown as "1970-01-02 00".
  return day == no_time ? no_time : day + r.hour;
}

std::string time_text(std::int64_t hours) {
  std::string text;
  append_time(text, hours, ' ');
  return text;
}

std::string iso_time(std::int64_t hours) {
  std::string text;
  append_time(text, hours, 'T');
  text += ":00:00Z";
  return text;
}

// Works on the raw numbers without any calendar step, so a month of 13 stays visible as 13.
std::string given_date_text(const data_record& r) {
  std::string text;
  append_padded(text, r.year, 4);
  text += '-';
  append_padded(text, r.month, 2);
  text += '-';
  append_padded(text, r.day, 2);
  if (r.hour != missing) {
    text += ' ';
    append_padded(text, r.hour, 2);
  }
  return text;
}

}  // namespace convert
