// SPDX-License-Identifier: Apache-2.0
#pragma once

// The fast path of the data lines: a line of the shape data lines nearly always have, read in one
// pass of plain values; any other line is left to the general path of data_line.h, which gives
// the same record.

#include <string_view>

#include "convert/data_line.h"

namespace convert {

/// Reads the data line `line` (already cut to `line_length`) into `read` as `parse_data_line`
/// does, when it has the shape data lines nearly always have: month and day of 1 to 9 digits each
/// followed by a slash, a year of 4 digits, then five or six plain values (`scan_plain_value`)
/// separated by blanks, each of the form its item takes. Returns false otherwise, and for lines
/// longer than 255 characters; `read` may then hold values of the line in any of its fields but
/// the date, which holds the line's date or is unchanged, and the caller reads the line by the
/// general path, which sets them all. A line that `scan_plain_line` (line_scan.h) takes is read
/// by it, from the memo of value texts.
bool parse_plain_line(std::string_view line, data_line& read);

/// Reads the value list `values` of a data line into `read` as the general path does, when it
/// is five or six plain values (`scan_plain_value`) separated by blanks, each of the form its item
/// takes, and sets their carried digits; false otherwise, with values and digits of the list in
/// any of `read`'s fields, which the full read of the list then sets again.
bool parse_plain_values(std::string_view values, data_line& read);

}  // namespace convert
