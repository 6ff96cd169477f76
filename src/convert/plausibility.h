#pragma once

#include <array>
#include <cstddef>
#include <climits>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "convert/data_line.h"

namespace convert {

/// The quantities tested, in the order of the summary: hs, tm, dir, tp, watlev.
inline constexpr std::array<std::string_view, 5> quantity_names = {"hs", "tm", "dir", "tp",
                                                                   "watlev"};

/// Steps between lines of at most this many hours can be a station's usual step; a longer one is
/// a gap whatever the usual step.
inline constexpr std::int64_t longest_usual_step = 168;

/// The limits of the tests on one quantity, in ten-thousandths of its unit.
struct quantity_limits {
  bool range_on = true;
  std::int64_t min = 0;  ///< values below it are out of range
  std::int64_t max = 0;  ///< and so are values above it
  bool spike_on = true;
  std::int64_t spike = 0;  ///< the largest distance from the mean of the two neighbours
  bool rate_on = true;
  std::int64_t rate = 0;  ///< the largest change per hour
  bool flat_on = true;
  std::uint64_t flat = 0;  ///< the fewest lines of one value that make a flat line
};

/// The limits of every test.
struct plausibility_limits {
  std::array<quantity_limits, quantity_names.size()> quantity{};
  bool gap_on = true;    ///< steps longer than the usual step
  bool order_on = true;  ///< lines whose time repeats or goes back
};

/// The limits used when no limits file changes them.
plausibility_limits default_limits();

/// Changes `limits` by the lines of the limits file `name`: `QUANTITY TEST VALUE`, `#` starting a
/// comment. A file that cannot be read or a line that is not understood stops the program
/// (status 2) with "zad2vorne: NAME:N: MESSAGE", `limits` then partly changed.
void read_limits(std::string_view name, plausibility_limits& limits);

/// The limits as the lines of a limits file that sets them all.
std::string limits_text(const plausibility_limits& limits);

/// What the tests found in one station's data file, for the summary.
struct plausibility_summary {
  std::int64_t usual_step = 0;   ///< hours; 0 when the station has none
  std::int64_t largest_gap = 0;  ///< hours; 0 when there is no gap
  std::array<std::uint64_t, quantity_names.size()> warnings{};  ///< per quantity
  std::uint64_t time_warnings = 0;  ///< gaps and lines out of order
};

/// The plausibility tests on the values a conversion writes for one data file after another:
/// gross range, spike, rate of change and flat line per quantity, and the timing of the lines.
/// Memory stays the same whatever the number of lines; nothing is allocated for a line without
/// warnings.
class plausibility_check {
 public:
  /// Warnings shown for one file; the rest are only counted.
  static constexpr std::size_t shown_warnings = 20;

  explicit plausibility_check(const plausibility_limits& limits);

  /// Starts the tests of the data file `file`.
  void start(std::string_view file);

  /// Tests data line `number`, whose text is `line`, with the values `written` as a conversion
  /// writes them (cleaned).
  void add(const data_record& written, std::size_t number, std::string_view line);

  /// Marks a line between the lines added that could not be read: no test compares the lines
  /// on either side of it.
  void skip_line();

  /// Ends the file: appends its warning lines, LF-ended, to `text` (at most `shown_warnings`,
  /// then a count of the rest) and returns its summary.
  plausibility_summary finish(std::string& text);

 private:
  /// Bytes of a line kept for its warning: a report shows no more, and marks the cut.
  static constexpr std::size_t kept_text = 101;

  /// A value as a series file has it, in ten-thousandths; `number` false for a missing value,
  /// and for one that is not a finite number that fits the field (`special`).
  struct written_value {
    std::int64_t scaled = 0;
    bool number = false;
    bool special = false;
  };

  /// The first bytes of a line.
  struct line_text {
    std::array<char, kept_text> bytes;
    std::size_t size = 0;
    void assign(std::string_view line);
    std::string_view view() const { return {bytes.data(), size}; }
  };

  /// A found warning, its text made when it is shown.
  struct warning {
    std::size_t line = 0;
    std::uint8_t quantity = 0;  ///< 0 for the time, then 1 + the quantity's index
    std::uint8_t test = 0;
    bool special = false;   ///< a range warning of a value that is no finite number
    std::int64_t step = 0;  ///< a gap or a spike that holds only for some usual steps: its step
    std::int64_t value = 0;
    std::array<std::int64_t, 2> other{};  ///< neighbours, a value before and hours, a line count
    std::array<std::int32_t, 4> date{};   ///< of the line, for the timing tests
    std::array<std::int32_t, 4> date2{};  ///< of the line before
    std::array<char, 14> field{};         ///< the special value's field
    line_text text;
  };

  /// A value that is not a number the tests compare.
  static constexpr std::int64_t no_value = INT64_MIN;

  struct quantity_state {
    std::int64_t before = no_value;   ///< the line before's value
    std::int64_t before2 = no_value;  ///< and the one before that
    std::int64_t flat_value = 0;
    std::uint64_t flat_length = 0;  ///< 0 when no run is open
    std::size_t flat_first = 0;     ///< the run's first line
    line_text flat_text;            ///< that line, kept once a second line joins the run
  };

  void keep(warning&& w);
  void test_value(std::size_t q, const written_value& v, const std::array<char, 14>& field,
                  std::size_t number, std::string_view line, bool spike_step);
  void report_value(std::size_t q, std::uint8_t test, const written_value& v,
                    const std::array<char, 14>& field, std::size_t number, std::string_view line);
  void report_spike(std::size_t q, std::int64_t next);
  void end_flat(std::size_t q);
  std::string format(const warning& w, std::int64_t usual_step) const;

  plausibility_limits limits_;
  std::string file_;
  std::array<quantity_state, quantity_names.size()> state_{};

  // The line before and the one before it: time in hours, and the text of the line before, kept
  // for a spike that the next line reveals.
  bool have_time_ = false, have_time2_ = false;
  std::int64_t time_ = 0, time2_ = 0;
  std::array<std::int32_t, 4> date_{};  ///< year, month, day, hour of the line before
  bool day_known_ = false;
  std::array<std::int32_t, 3> day_of_{};  ///< the date whose first hour `days_` holds
  std::int64_t days_ = 0;
  std::int64_t step_now_ = 0;  ///< from the line before to the line being tested; 0 for none
  std::size_t number_ = 0;
  line_text text_;

  // Steps of 1 to `longest_usual_step` hours: how often each came, the spikes of each quantity
  // that it would make, and the kept warnings that depend on it.
  struct step_count {
    std::uint64_t lines = 0;
    std::array<std::uint64_t, quantity_names.size()> spikes{};
    std::size_t kept_gaps = 0;
    std::size_t kept_spikes = 0;
  };
  std::array<step_count, longest_usual_step + 1> steps_{};
  std::vector<std::int64_t> steps_seen_;  ///< the steps counted, to reset them
  std::int64_t longest_step_ = 0;

  std::vector<warning> kept_;  ///< the first warnings of each kind, in no order
  std::size_t kept_plain_ = 0; ///< of them, those that depend on no step
  std::uint64_t plain_count_ = 0;
  std::array<std::uint64_t, quantity_names.size()> plain_per_quantity_{};
  std::uint64_t plain_time_ = 0;
};

}  // namespace convert
