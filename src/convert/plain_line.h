#pragma once

#include <string_view>

#include "convert/data_line.h"

namespace convert {

/// Reads the data line `line` (already cut to `line_length`) into `record` as `parse_data_line`
/// does, when it has the shape data lines nearly always have: month and day of 1 to 9 digits
/// each followed by a slash, a year of 4 digits, then five or six values that `read_plain_list`
/// takes. Returns false otherwise; `record` may then hold values of the line in any of its fields
/// but the date, which holds the line's date or is unchanged, and the caller reads the line by
/// the general path, which sets them all.
bool parse_plain_line(std::string_view line, data_record& record);

namespace detail {

/// `parse_plain_line` walking the line character by character: for any target.
bool parse_plain_line_scalar(std::string_view line, data_record& record);

#if defined(__SSE2__)
/// `parse_plain_line` classifying the characters 16 at a time with SSE2 and reading the values
/// from the masks; a line longer than 64 characters goes to the scalar scan. Both read the same
/// lines into the same records.
bool parse_plain_line_sse2(std::string_view line, data_record& record);
#endif

}  // namespace detail

inline bool parse_plain_line(std::string_view line, data_record& record) {
#if defined(__SSE2__)
  return detail::parse_plain_line_sse2(line, record);
#else
  return detail::parse_plain_line_scalar(line, record);
#endif
}

}  // namespace convert
