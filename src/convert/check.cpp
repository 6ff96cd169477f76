// SPDX-License-Identifier: Apache-2.0
#include "convert/check.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/data_file.h"
#include "convert/data_line.h"
#include "convert/json_line.h"
#include "convert/messages.h"
#include "convert/open_prediction.h"
#include "convert/record_time.h"
#include "convert/series.h"
#include "convert/statements.h"
#include "convert/station_summary.h"
#include "convert/stations.h"
#include "convert/value_memo.h"
#include "convert/version.h"
#include "textio/exit_status.h"
#include "textio/fixed_fields.h"
#include "textio/record_output.h"

namespace convert {
namespace {

/// Problems shown for one file in text; the rest are only counted.
constexpr std::size_t shown_problems = 20;

/// Bytes of JSON Lines collected before they are written out.
constexpr std::size_t json_block = 64 * 1024;

/// A quantity's name in the records, the time's included: "time" for 0, then quantity_names.
std::string_view quantity_key(std::uint8_t quantity) {
  return quantity == 0 ? std::string_view("time") : quantity_names[quantity - 1u];
}

constexpr std::array<std::string_view, 6> test_names = {"gap",   "order", "range",
                                                        "spike", "rate",  "flat"};

/// What a check finds, as it finds it: the problems, the warnings of each file and the summary
/// of each station, in text (problems and warnings on standard error, the tables at the end on
/// standard output) or in JSON Lines (all of it on standard output, in order).
class check_report {
 public:
  check_report(int out_fd, int err_fd, const check_options& options)
      : out_fd_(out_fd), err_fd_(err_fd), jsonl_(options.format == check_format::jsonl) {
    if (jsonl_) start_records(options.limits);
  }

  /// Reports `stop` in `file` of station `stnid` (none for the station list and the series
  /// files): with the line it names, or else at `line`. Memory that ran out stops the check.
  void report(std::string_view file, const std::string* stnid, const textio::failure& stop,
              std::size_t line) {
    if (stop.status == textio::status_out_of_memory) throw stop;
    const bool shown = count_problem();
    const std::size_t number = stop.context ? stop.context->line : line;
    if (jsonl_) {
      problem_record(
          file, stnid, number, stop.message,
          stop.context ? std::optional<std::string_view>(stop.context->text) : std::nullopt);
      return;
    }
    if (!shown) return;
    write(stop.context
              ? report_line(message_id::problem_at_line,
                            {file, std::to_string(number), stop.message, stop.context->text})
              : report_line(message_id::at_line, {file, std::to_string(number), stop.message}));
  }

  /// Reports the data line `text`, line `number` of `file` of station `stnid`, which cannot be
  /// read for `problem`. Its report is made only when it is shown.
  void report_line_problem(std::string_view file, const std::string* stnid, std::size_t number,
                           const line_problem& problem, std::string_view text) {
    const bool shown = count_problem();
    if (jsonl_) {
      // Lines that cannot be read mostly fail alike: the message of the last one is kept.
      if (problem.result.msg != last_problem_.msg || problem.result.item != last_problem_.item ||
          problem.result.kind != last_problem_.kind ||
          problem.result.found != last_problem_.found ||
          problem.result.expected != last_problem_.expected || last_message_.empty()) {
        last_problem_ = problem.result;
        last_message_ = problem.message();
      }
      problem_record(file, stnid, number, last_message_, text);
      return;
    }
    if (!shown) return;
    write(report_line(message_id::problem_at_line,
                      {file, std::to_string(number), problem.message(), textio::shown_line(text)}));
  }

  /// Ends the problems of `file`, with the count of those not shown.
  void end_file(std::string_view file) {
    if (!jsonl_ && in_file_ > shown_problems) {
      write(report_line(message_id::more_problems,
                        {file, std::to_string(in_file_ - shown_problems)}));
    }
    in_file_ = 0;
  }

  /// Reports the warnings `shown` of data file `file` of station `stnid`, whose summary is
  /// `found`: in text, LF-ended lines with the text of each line from `line_at(offset, length)`
  /// (empty when it cannot be read again), then a count of those not shown.
  template <typename Line_at>
  void warn(std::string_view file, const std::string& stnid,
            const std::vector<plausibility_warning>& shown, const plausibility_summary& found,
            const plausibility_limits& limits, Line_at&& line_at) {
    std::uint64_t total = found.time_warnings;
    for (const std::uint64_t n : found.warnings) total += n;
    findings_ += total;
    if (total != 0) warned_ = true;
    if (jsonl_) {
      for (const plausibility_warning& w : shown) {
        finding_record(file, stnid, w, found.usual_step, limits, line_at(w.at.offset, line_length));
      }
      return;
    }
    std::string text;
    for (const plausibility_warning& w : shown) {
      text += warning_line(w, file, found.usual_step, limits,
                           line_at(w.at.offset, textio::shown_line_length + 1));
    }
    if (total > shown.size()) text += more_warnings_line(file, total - shown.size());
    if (!text.empty()) static_cast<void>(textio::write_all(err_fd_, text));
  }

  /// The summary of a station checked, in JSON Lines as it comes, in text kept for the tables.
  void station(station_summary&& row) {
    lines_ += row.lines;
    if (jsonl_) {
      station_record(row);
      ++stations_;
      return;
    }
    rows_.push_back(std::move(row));
  }

  /// Whether any problem was found.
  bool any() const { return problems_ != 0; }

  /// Whether any warning was found.
  bool warned() const { return warned_; }

  /// Ends the check with its exit status: the tables, or the summary record; what cannot be
  /// written stops the check.
  void finish(int status) {
    if (!jsonl_) {
      textio::write_standard_output(out_fd_, summary_table(rows_));
      return;
    }
    json_line(out_, "summary")
        .count("stations", stations_)
        .count("lines", lines_)
        .count("problems", problems_)
        .count("findings", findings_)
        .number("status", status)
        .end();
    flush();
  }

 private:
  /// Counts a problem; whether its report is shown in text.
  bool count_problem() {
    ++problems_;
    return ++in_file_ <= shown_problems;
  }

  /// A report that cannot be written is lost; the exit status still tells.
  void write(std::string text) {
    text += '\n';
    static_cast<void>(textio::write_all(err_fd_, text));
  }

  /// Writes out the records when a block of them is collected.
  void collected() {
    if (out_.size() >= json_block) flush();
  }

  void flush() {
    textio::write_standard_output(out_fd_, out_);
    out_.clear();
  }

  void start_records(const plausibility_limits& limits) {
    std::string list = "[";
    const auto item = [&list](std::string_view quantity, std::string_view test, bool on) {
      if (list.size() > 1) list += ',';
      json_line entry(list);
      entry.text("quantity", quantity).text("test", test).boolean("on", on);
      return entry;
    };
    for (std::size_t q = 0; q < quantity_names.size(); ++q) {
      const quantity_limits& l = limits.quantity[q];
      const std::string_view name = quantity_names[q];
      json_line range = item(name, "range", l.range_on);
      if (l.range_on) range.raw("low", limit_text(l.min)).raw("high", limit_text(l.max));
      range.end();
      json_line spike = item(name, "spike", l.spike_on);
      if (l.spike_on) spike.raw("limit", limit_text(l.spike));
      spike.end();
      json_line rate = item(name, "rate", l.rate_on);
      if (l.rate_on) rate.raw("limit", limit_text(l.rate));
      rate.end();
      json_line flat = item(name, "flat", l.flat_on);
      if (l.flat_on) flat.count("count", l.flat);
      flat.end();
    }
    item("time", "range", limits.time_range_on).end();
    item("time", "gap", limits.gap_on).end();
    item("time", "order", limits.order_on).end();
    list += ']';
    json_line(out_, "check")
        .text("program", program_name)
        .text("version", version)
        .text("flags", "qartod")
        .raw("limits", list)
        .end();
    collected();
  }

  void problem_record(std::string_view file, const std::string* stnid, std::size_t number,
                      std::string_view message, std::optional<std::string_view> text) {
    json_line r(out_, "problem");
    r.text("file", file).count("line", number);
    if (stnid != nullptr) {
      r.text("stnid", *stnid);
    } else {
      r.null("stnid");
    }
    r.text("message", message);
    if (text) {
      r.text("text", *text);
    } else {
      r.null("text");
    }
    // A conversion stops at the first problem, and only there.
    r.boolean("stops", problems_ == 1);
    r.end();
    collected();
  }

  void finding_record(std::string_view file, const std::string& stnid,
                      const plausibility_warning& w, std::int64_t usual_step,
                      const plausibility_limits& limits, std::string_view text) {
    json_line r(out_, "finding");
    r.text("file", file).count("line", w.at.number).text("stnid", stnid);
    if (w.time == no_time) {
      r.null("time");
    } else {
      r.text("time", iso_time(w.time));
    }
    r.text("quantity", quantity_key(w.quantity));
    r.text("test", test_names[static_cast<std::size_t>(w.test)]);
    const bool fail = w.test == plausibility_test::range || w.test == plausibility_test::gap ||
                      w.test == plausibility_test::order;
    r.number("flag", fail ? 4 : 3);
    if (w.quantity == 0) {
      r.null("value");
    } else if (w.special) {
      std::array<char, 14> field{};
      textio::fixed_real(w.real, field);
      const std::string_view shown(field.data(), field.size());
      r.null("value").text("value_text", shown.substr(shown.find_first_not_of(' ')));
    } else {
      r.raw("value", shown_value(w.value, w.quantity, (w.negative_zero & 1u) != 0));
    }
    const auto value = [&w](std::int64_t v, unsigned bit) {
      return shown_value(v, w.quantity, (w.negative_zero >> bit & 1u) != 0);
    };
    switch (w.test) {
      case plausibility_test::range:
        if (w.quantity == 0) {
          data_record given;
          given.year = w.given[0];
          given.month = w.given[1];
          given.day = w.given[2];
          given.hour = w.given[3];
          r.text("date", given_date_text(given));
        } else {
          const quantity_limits& l = limits.quantity[w.quantity - 1u];
          r.raw("low", limit_text(l.min)).raw("high", limit_text(l.max));
        }
        break;
      case plausibility_test::spike:
        r.raw("limit", limit_text(limits.quantity[w.quantity - 1u].spike))
            .raw("before", value(w.other[0], 1))
            .raw("after", value(w.other[1], 2));
        break;
      case plausibility_test::rate:
        r.raw("limit", limit_text(limits.quantity[w.quantity - 1u].rate))
            .number("step", w.other[1])
            .raw("before", value(w.other[0], 1));
        break;
      case plausibility_test::flat:
        r.count("count", limits.quantity[w.quantity - 1u].flat).number("length", w.other[0]);
        break;
      case plausibility_test::gap:
        if (usual_step == 0) {
          r.null("step");
        } else {
          r.number("step", usual_step);
        }
        r.number("hours", w.step != 0 ? w.step : w.value);
        break;
      case plausibility_test::order:
        r.text("time_before", iso_time(w.time_before));
        break;
    }
    if (text.empty()) {
      r.null("text");
    } else {
      r.text("text", text);
    }
    r.end();
    collected();
  }

  void station_record(const station_summary& s) {
    const plausibility_summary& p = s.plausibility;
    const auto time = [](json_line& r, std::string_view key, std::int64_t t) -> json_line& {
      return t == no_time ? r.null(key) : r.text(key, iso_time(t));
    };
    const auto per_quantity = [](const auto& counts, const std::uint64_t* time_count) {
      std::string object = "{";
      for (std::size_t q = 0; q < quantity_names.size(); ++q) {
        if (q != 0) object += ',';
        append_json_string(object, quantity_names[q]);
        object += ':';
        object += std::to_string(counts[q]);
      }
      if (time_count != nullptr) object += ",\"time\":" + std::to_string(*time_count);
      return object + '}';
    };
    json_line r(out_, "station");
    r.number("position", s.position).text("file", s.filename).text("stnid", s.stnid);
    r.count("lines", s.lines);
    time(r, "first", p.first);
    time(r, "last", p.last);
    r.raw("missing", per_quantity(s.missing_values, nullptr))
        .raw("cleaned", per_quantity(s.cleaned, nullptr))
        .count("hhmm", s.hhmm)
        .count("unordered", p.unordered);
    if (p.usual_step == 0) {
      r.null("step");
    } else {
      r.number("step", p.usual_step);
    }
    if (p.largest_gap == 0) {
      r.null("largest_gap");
    } else {
      r.number("largest_gap", p.largest_gap);
    }
    r.raw("warnings", per_quantity(p.warnings, &p.time_warnings));
    r.end();
    collected();
  }

  int out_fd_;
  int err_fd_;
  bool jsonl_;
  textio::read_result last_problem_;
  std::string last_message_;
  std::string out_;
  std::vector<station_summary> rows_;
  std::size_t in_file_ = 0;
  std::uint64_t problems_ = 0;
  std::uint64_t findings_ = 0;
  std::uint64_t lines_ = 0;
  std::uint64_t stations_ = 0;
  bool warned_ = false;
};

/// Completes `w` from the lines it is about, read again: the bits of its values on lines other
/// than the one it was found on that are a zero with a minus (the tests keep no sign of a zero),
/// and a time the tests did not keep. A line that cannot be read again leaves a bit clear and a
/// time none.
void complete_from_lines(plausibility_warning& w, const data_file& file, double conv) {
  const std::size_t q = w.quantity == 0 ? 0 : w.quantity - 1u;
  const auto read_again = [&](std::uint64_t offset, data_line& line) {
    const std::string text = file.line_at(offset, line_length);
    if (text.empty() || read_data_line(text, line)) return false;
    clean_record(conv, line.values, line.digits);
    return true;
  };
  const auto mark = [&](unsigned bit, std::int64_t value, std::uint64_t offset) {
    // A direction is an integer field: it has no zero with a minus.
    if (value != 0 || w.quantity == 3) return;
    data_line line;
    if (read_again(offset, line) && zero_with_minus(line, q)) {
      w.negative_zero |= static_cast<std::uint8_t>(1u << bit);
    }
  };
  if (w.time == time_not_kept) {
    data_line line;
    w.time = read_again(w.at.offset, line) ? time_of(line.values) : no_time;
  }
  switch (w.test) {
    case plausibility_test::spike:
      mark(0, w.value, w.at.offset);
      mark(1, w.other[0], w.other_at);
      break;
    case plausibility_test::rate:
      mark(1, w.other[0], w.other_at);
      break;
    case plausibility_test::flat:
      mark(0, w.value, w.at.offset);
      break;
    default:
      break;
  }
}

/// Checks the data file of station `index` as a run converts it, and counts its lines in `row`.
/// `record` is the run's one data line, `found` the warnings' scratch.
void check_station(textio::channel_table& channels, const station_table& stations,
                   std::int32_t index, const open_prediction& series, data_line& record,
                   check_report& log, plausibility_check& tests, station_summary& row,
                   std::vector<plausibility_warning>& found) {
  const std::string_view name = stations.filename(index);
  const std::string* const stnid = &row.stnid;
  const auto failed_open = [&](std::string message) {
    log.report(name, stnid, textio::statement_failure(statements::open_data_file, {}, message), 0);
    log.end_file(name);
  };
  data_file file(channels, name);
  try {
    file.open();
  } catch (const textio::failure& stop) {
    if (const std::optional<std::string> message = series.data_file_message(name)) {
      failed_open(*message);
    } else {
      log.report(name, stnid, stop, 0);
      log.end_file(name);
    }
    return;
  }
  // The series files are not open here as they are in a run, where such a data file is refused
  // as open already.
  if (series.holds(file.identity())) {
    file.close();
    failed_open(textio::format_message(textio::message_id::already_open));
    return;
  }
  // A file that cannot be read again (a pipe) keeps every line that may be a gap; one that can
  // is read again when more were found than kept.
  tests.start(name, !file.line_at(0, 1).empty());
  // Reads the data lines, giving each to `line` (cleaned) or, when it cannot be read, to `bad`.
  const auto read_lines = [&](auto&& line, auto&& bad) {
    file.skip_header();
    for (;;) {
      // Where the line starts, for a warning that shows it.
      const std::uint64_t offset = file.next_offset();
      if (!file.next()) break;
      if (const line_problem problem = read_data_line(file.line(), record)) [[unlikely]] {
        bad(problem);
        continue;
      }
      const data_record given = record.values;
      clean_record(stations.conv(index), record.values, record.digits);
      line(given, line_place{file.number(), offset});
    }
  };
  try {
    read_lines(
        [&](const data_record& given, line_place at) {
          row.add(given, record.values);
          tests.add(record, at);
        },
        [&](const line_problem& problem) {
          log.report_line_problem(name, stnid, file.number(), problem, file.line());
          tests.skip_line();
        });
  } catch (const textio::failure& stop) {
    log.report(name, stnid, stop, file.line_number());
  }
  log.end_file(name);
  row.plausibility = tests.finish(found);
  if (!tests.gaps_complete()) {
    // Read again, for every gap: the file and its lines as they were read before.
    try {
      file.close();
      file.open();
      tests.start_gap_read();
      read_lines([&](const data_record&, line_place at) { tests.add_time(record, at); },
                 [&](const line_problem&) { tests.skip_time(); });
      tests.finish_gap_read(found);
    } catch (const textio::failure&) {
      // Changed or gone since: the gaps kept are shown, the count tells of all.
    }
  }
  for (plausibility_warning& w : found) complete_from_lines(w, file, stations.conv(index));
  log.warn(name, row.stnid, found, row.plausibility, tests.limits(),
           [&file](std::uint64_t at, std::size_t length) { return file.line_at(at, length); });
  file.close();
}

}  // namespace

int check_network(textio::channel_table& channels, int out_fd, int err_fd,
                  const check_options& options) {
  check_report log(out_fd, err_fd, options);
  station_table stations;
  try {
    channels.open_read(statements::open_station_list, station_list_name);
    load_stations(channels, stations);
  } catch (const textio::failure& stop) {
    // A bad record ends the list: nothing after it can be trusted. The stations before it are
    // checked all the same.
    log.report(station_list_name, nullptr, stop, 0);
    channels.close(station_list_channel);
  }
  log.end_file(station_list_name);
  open_prediction series;
  for (std::size_t i = 0; i < series_file_names.size(); ++i) {
    const std::string_view name = series_file_names[i];
    if (const std::optional<textio::failure> refused =
            series.create_series(statements::create_series[i], name)) {
      log.report(name, nullptr, *refused, 0);
      log.end_file(name);
    }
  }

  data_line record;
  const auto memo = std::make_unique<value_memo>();
  record.memo = memo.get();
  plausibility_check tests(options.limits, options.format == check_format::jsonl
                                               ? plausibility_check::every_warning
                                               : plausibility_check::shown_warnings);
  std::vector<plausibility_warning> found;
  for (std::int32_t index = 1; index <= stations.count(); ++index) {
    station_summary row;
    row.position = index;
    row.stnid = stations.stnid(index);
    row.filename = stations.filename(index);
    check_station(channels, stations, index, series, record, log, tests, row, found);
    log.station(std::move(row));
  }
  const int status = log.any()                        ? textio::status_stopped
                     : options.strict && log.warned() ? textio::status_warnings
                                                      : textio::status_ok;
  log.finish(status);
  return status;
}

}  // namespace convert
