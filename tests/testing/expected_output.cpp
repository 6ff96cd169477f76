// SPDX-License-Identifier: Apache-2.0
#include "testing/expected_output.h"

#include <charconv>

#include "testing/run_capture.h"

namespace testing_support {

// Builds the text that tests compare with the program's output. `headers` passes a table row's
// title and label through `records`, which ends each line with CR LF; `progress` adds its own
// record end, while `station_line` leaves it to the caller.
const std::array<series_file, 5> all_series = {{
    {"hs_ZAD_v1.VORNE", "Wave Height", "hs (m)", "        1.2500"},
    {"dir_ZAD_v1.VORNE", "Wave Direction", "dir (degrees)", "           270"},
    {"tm_ZAD_v1.VORNE", "Average Wave Period", "tm (s)", "        6.0000"},
    {"tp_ZAD_v1.VORNE", "Peak Wave Period", "tp (s)", "        8.5000"},
    {"watlev_ZAD_v1.VORNE", "Water Level", "watlev (m)", "        0.4200"},
}};

std::string records(std::initializer_list<std::string_view> lines) {
  std::string text;
  for (std::string_view line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

std::string station_line(std::string_view stnid) {
  std::string line = " ";
  line += stnid;
  return line + "   2.0000000000000000        1.0000000000000000     ";
}

std::string headers(const series_file& s) {
  return records({" % VORNE generic format - " + s.title,
                  " % year month day hour min sec " + s.label, " ZAD UTC NAVD"});
}

std::string progress(int index, std::string_view stnid) {
  const std::string digits = std::to_string(index);
  // Right-aligns the index in 12 columns: 7 gets 11 spaces before it. A 32-bit int takes at most
  // 11 characters, so the subtraction can't wrap.
  return " Processing station Id: " + std::string(12 - digits.size(), ' ') + digits + " " +
         std::string(stnid) + "\r\n";
}

std::string hex(double value) {
  std::array<char, 40> text;
  // `to_chars` writes no terminating null, so `result.ptr` marks the end; 1.5 gives "1.8p+0",
  // without "0x".
  const auto result =
      std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::hex);
  return std::string(text.data(), result.ptr);
}

}  // namespace testing_support
