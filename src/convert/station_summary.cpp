// SPDX-License-Identifier: Apache-2.0
#include "convert/station_summary.h"

#include <algorithm>
#include <cstddef>

#include "convert/record_time.h"
#include "textio/failure.h"

namespace convert {
namespace {

/// The cells of one line of a table.
template <std::size_t columns>
using row = std::array<std::string, columns>;

/// The counts table: columns aligned to the left, then the cells of a station or of the totals.
constexpr std::array<bool, 13> counts_left = {false, true,  true,  false, true,  true, false,
                                              false, false, false, false, false, false};

row<13> counts_cells(const station_summary& s, bool totals) {
  row<13> r;
  r[0] = totals ? "" : std::to_string(s.position);
  r[1] = totals ? "total" : textio::shown_line(s.stnid);
  r[2] = textio::shown_line(s.filename);
  r[3] = std::to_string(s.lines);
  const plausibility_summary& p = s.plausibility;
  r[4] = p.first == no_time || totals ? "-" : time_text(p.first);
  r[5] = p.last == no_time || totals ? "-" : time_text(p.last);
  for (std::size_t q = 0; q < station_summary::quantities; ++q) {
    r[6 + q] = std::to_string(s.missing_values[q]) + " (" + std::to_string(s.cleaned[q]) + ')';
  }
  r[11] = std::to_string(s.hhmm);
  r[12] = std::to_string(p.unordered);
  return r;
}

/// The warnings table: the usual step and largest gap in hours, the warnings of each quantity and
/// of the times.
constexpr std::array<bool, 10> warnings_left = {false, true,  false, false, false,
                                                false, false, false, false, false};

row<10> warnings_cells(const station_summary& s, bool totals) {
  const plausibility_summary& p = s.plausibility;
  const auto hours = [totals](std::int64_t h) {
    return totals || h == 0 ? std::string("-") : std::to_string(h) + " h";
  };
  row<10> r;
  r[0] = totals ? "" : std::to_string(s.position);
  r[1] = totals ? "total" : textio::shown_line(s.stnid);
  r[2] = hours(p.usual_step);
  r[3] = hours(p.largest_gap);
  for (std::size_t q = 0; q < station_summary::quantities; ++q) {
    r[4 + q] = std::to_string(p.warnings[q]);
  }
  r[9] = std::to_string(p.time_warnings);
  return r;
}

/// The table of `header`, a line per station and the line of `total`, by `cells`.
template <std::size_t columns, typename Cells>
std::string aligned_table(const std::array<bool, columns>& left, const row<columns>& header,
                          const std::vector<station_summary>& stations,
                          const station_summary& total, Cells cells) {
  // The cells of a station are made twice, for the widths and for the line, rather than kept:
  // a network may have hundreds of thousands of stations.
  std::array<std::size_t, columns> width{};
  const auto measure = [&width](const row<columns>& r) {
    for (std::size_t c = 0; c < r.size(); ++c) width[c] = std::max(width[c], r[c].size());
  };
  measure(header);
  for (const station_summary& s : stations) measure(cells(s, false));
  measure(cells(total, true));

  std::string table;
  const auto append = [&table, &width, &left](const row<columns>& r) {
    const std::size_t start = table.size();
    for (std::size_t c = 0; c < r.size(); ++c) {
      if (c > 0) table += "  ";
      const std::size_t fill = width[c] - r[c].size();
      if (!left[c]) table.append(fill, ' ');
      table += r[c];
      if (left[c]) table.append(fill, ' ');
    }
    const std::size_t end = table.find_last_not_of(' ');
    table.resize(end == std::string::npos || end < start ? start : end + 1);
    table += '\n';
  };
  append(header);
  for (const station_summary& s : stations) append(cells(s, false));
  append(cells(total, true));
  return table;
}

}  // namespace

void station_summary::add(const data_record& given, const data_record& written) {
  ++lines;
  if (given.hour > 99) ++hhmm;
  // A value given as a number other than the missing value and written as missing was cleaned.
  const std::array<double, quantities> before = {given.hs, given.tm, static_cast<double>(given.dir),
                                                 given.tp, given.watlev};
  const std::array<double, quantities> after = {
      written.hs, written.tm, static_cast<double>(written.dir), written.tp, written.watlev};
  for (std::size_t q = 0; q < quantities; ++q) {
    if (after[q] != missing) continue;
    ++missing_values[q];
    if (before[q] != missing) ++cleaned[q];
  }
}

void station_summary::add_counts(const station_summary& other) {
  lines += other.lines;
  for (std::size_t q = 0; q < quantities; ++q) {
    missing_values[q] += other.missing_values[q];
    cleaned[q] += other.cleaned[q];
  }
  hhmm += other.hhmm;
  plausibility.unordered += other.plausibility.unordered;
  for (std::size_t q = 0; q < quantities; ++q) {
    plausibility.warnings[q] += other.plausibility.warnings[q];
  }
  plausibility.time_warnings += other.plausibility.time_warnings;
}

std::string summary_table(const std::vector<station_summary>& stations) {
  station_summary total;
  for (const station_summary& s : stations) total.add_counts(s);
  total.filename =
      std::to_string(stations.size()) + (stations.size() == 1 ? " station" : " stations");
  // Split in two: one table of both would not fit 120 columns.
  return aligned_table(counts_left,
                       {"#", "stnid", "file", "lines", "first", "last", "hs", "tm", "dir", "tp",
                        "watlev", "hhmm", "unordered"},
                       stations, total, counts_cells) +
         '\n' +
         aligned_table(
             warnings_left,
             {"#", "stnid", "step", "largest gap", "hs", "tm", "dir", "tp", "watlev", "time"},
             stations, total, warnings_cells);
}

}  // namespace convert
