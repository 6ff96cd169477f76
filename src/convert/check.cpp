// SPDX-License-Identifier: Apache-2.0
#include "convert/check.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/data_file.h"
#include "convert/data_line.h"
#include "convert/messages.h"
#include "convert/series.h"
#include "convert/statements.h"
#include "convert/station_summary.h"
#include "convert/stations.h"
#include "platform/files.h"
#include "textio/record_output.h"

namespace convert {
namespace {

/// Problems shown for one file; the rest are only counted.
constexpr std::size_t shown_problems = 20;

/// The problems found, written to standard error as they come, at most `shown_problems` a file.
class problem_log {
 public:
  explicit problem_log(int err_fd) : err_fd_(err_fd) {}

  /// Reports `stop` in `file`: with the line it names, or else at `line`. Memory that ran out
  /// stops the check.
  void report(std::string_view file, const textio::failure& stop, std::size_t line) {
    if (stop.status == textio::status_out_of_memory) throw stop;
    ++total_;
    if (++in_file_ > shown_problems) return;
    const std::string number = std::to_string(stop.context ? stop.context->line : line);
    write(stop.context ? report_line(message_id::problem_at_line,
                                     {file, number, stop.message, stop.context->text})
                       : report_line(message_id::at_line, {file, number, stop.message}));
  }

  /// Ends the problems of `file`, with the count of those not shown.
  void end_file(std::string_view file) {
    if (in_file_ > shown_problems) {
      write(report_line(message_id::more_problems,
                        {file, std::to_string(in_file_ - shown_problems)}));
    }
    in_file_ = 0;
  }

  /// Whether any problem was found.
  bool any() const { return total_ != 0; }

  /// Writes the warning lines `text` of a file, whose summary is `found`.
  void warn(const std::string& text, const plausibility_summary& found) {
    if (!text.empty()) static_cast<void>(textio::write_all(err_fd_, text));
    if (found.time_warnings != 0) warned_ = true;
    for (const std::uint64_t n : found.warnings) warned_ = warned_ || n != 0;
  }

  /// Whether any warning was found.
  bool warned() const { return warned_; }

 private:
  /// A report that cannot be written is lost; the exit status still tells.
  void write(std::string text) {
    text += '\n';
    static_cast<void>(textio::write_all(err_fd_, text));
  }

  int err_fd_;
  std::size_t in_file_ = 0;
  std::size_t total_ = 0;
  bool warned_ = false;
};

/// Where the opens of a run lead, with the series files it has created or emptied by then: each
/// name followed through its symbolic links as the system's open follows them. Looked at with
/// the files as they are; the check changes none of them.
class open_prediction {
 public:
  /// Reports what would keep series file `i` from being created at `create`: a directory of
  /// that name, a file that may not be written or is open already (two names of one file), a
  /// link into a directory that does not exist or may not take a new file.
  void create_series(const textio::statement& create, std::string_view name, problem_log& log) {
    const place p = resolve(std::string(name), 0);
    int error_number = p.error;
    bool open_already = false;
    if (error_number == 0 && p.exists) {
      if (p.kind == platform::file_kind::directory) {
        error_number = EISDIR;
      } else if (opened(p)) {
        open_already = true;
      } else {
        error_number = platform::may_write(p.path);
      }
    } else if (error_number == 0) {
      if (opened(p)) {
        open_already = true;  // an earlier series file created it
      } else {
        error_number = platform::may_create_in(p.directory);
      }
    }
    if (error_number == 0 && !open_already) {
      open_.push_back(p);
      return;
    }
    log.report(name,
               textio::statement_failure(
                   create, {},
                   open_already ? textio::format_message(textio::message_id::already_open)
                                : textio::open_message(name, error_number)),
               0);
    log.end_file(name);
  }

  /// Whether the file `id`, open now, is one of the series files.
  bool holds(const textio::channel_table::file_identity& id) const {
    return std::any_of(open_.begin(), open_.end(),
                       [&id](const place& p) { return p.exists && p.id == id; });
  }

  /// The message of the open of data file `name`, which fails now, when the run's open would
  /// fail otherwise: it leads to a series file the run has created, or through one.
  std::optional<std::string> data_file_message(std::string_view name) const {
    const std::size_t last = name.find_last_not_of(' ');
    const std::string trimmed(name.substr(0, last == std::string_view::npos ? 0 : last + 1));
    if (trimmed.empty() || trimmed.find('\0') != std::string::npos) return std::nullopt;
    const place p = resolve(trimmed, 0);
    if (p.error == 0 && !p.exists && opened(p)) {
      return textio::format_message(textio::message_id::already_open);
    }
    if (p.error == ENOTDIR && p.through_created) return textio::open_message(trimmed, ENOTDIR);
    return std::nullopt;
  }

 private:
  /// A file a name leads to: one there now, or one an open that creates would make.
  struct place {
    int error = 0;  ///< the open's error when it cannot get that far
    bool exists = false;
    bool through_created = false;  ///< the error is a created file standing for a directory
    platform::file_kind kind = platform::file_kind::other;
    platform::file_id id;  ///< of the file; of its directory for one not there
    std::string path;       ///< the name that leads there without links
    std::string directory;  ///< for one not there: its directory, and its name in it
    std::string base;
  };

  /// The most links an open follows, as Linux does.
  static constexpr int most_links = 40;

  place resolve(std::string path, int depth) const {
    place p;
    for (int links = 0;; ++links) {
      if (links > most_links || depth > most_links) {
        p.error = ELOOP;
        return p;
      }
      platform::file_info info;
      if (const int error_number = platform::info_of_name(path, info); error_number != ENOENT) {
        if (error_number != 0) {
          p.error = error_number;
          return p;
        }
        p.exists = true;
        p.kind = info.kind;
        p.id = info.id;
        p.path = path;
        return p;
      }
      const std::size_t slash = path.find_last_of(platform::name_separators());
      std::string directory = slash == std::string::npos ? "."
                              : slash == 0               ? "/"
                                                         : path.substr(0, slash);
      // A dangling symbolic link: the open follows it to the file it creates.
      std::string target;
      if (platform::link_target(path, target) == 0) {
        path = platform::is_absolute(target) ? target : directory + '/' + target;
        continue;
      }
      // Not there: the open creates it when its directory is there.
      platform::file_info there;
      if (const int error_number = platform::info_of_name(directory, there)) {
        p.error = error_number;
        if (p.error == ENOENT) {
          const place up = resolve(directory, depth + 1);
          if (up.error == 0 && !up.exists && opened(up)) {
            p.error = ENOTDIR;
            p.through_created = true;
          }
        }
        return p;
      }
      const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
      const bool in_directory = there.kind == platform::file_kind::directory;
      if (!in_directory || base.empty()) {
        p.error = !in_directory ? ENOTDIR : EISDIR;
        return p;
      }
      p.id = there.id;
      p.path = path;
      p.directory = std::move(directory);
      p.base = base;
      return p;
    }
  }

  /// Whether `p` is one of the series files opened.
  bool opened(const place& p) const {
    return std::any_of(open_.begin(), open_.end(), [&p](const place& o) {
      return o.exists == p.exists && o.id == p.id && platform::same_base_name(o.base, p.base);
    });
  }

  std::vector<place> open_;
};

/// Checks the data file of station `index` as a run converts it, and counts its lines in `row`.
/// `record` is the run's one data line.
void check_station(textio::channel_table& channels, const station_table& stations,
                   std::int32_t index, const open_prediction& series, data_line& record,
                   problem_log& log, plausibility_check& tests, station_summary& row) {
  const std::string_view name = stations.filename(index);
  const auto failed_open = [&](std::string message) {
    log.report(name, textio::statement_failure(statements::open_data_file, {}, message), 0);
    log.end_file(name);
  };
  data_file file(channels, name);
  try {
    file.open();
  } catch (const textio::failure& stop) {
    if (const std::optional<std::string> message = series.data_file_message(name)) {
      failed_open(*message);
    } else {
      log.report(name, stop, 0);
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
  tests.start(name);
  try {
    file.skip_header();
    for (;;) {
      // Where the line starts, for a warning that shows it.
      const std::uint64_t offset = file.next_offset();
      if (!file.next()) break;
      try {
        parse_data_line(file.line(), record);
      } catch (textio::failure& stop) {
        file.add_context(stop);
        log.report(name, stop, file.number());
        tests.skip_line();
        continue;
      }
      const data_record given = record.values;
      clean_record(stations.conv(index), record.values, record.digits);
      row.add(given, record.values);
      tests.add(record, {file.number(), offset});
    }
  } catch (const textio::failure& stop) {
    log.report(name, stop, file.line_number());
  }
  log.end_file(name);
  std::string warnings;
  row.plausibility =
      tests.finish(warnings, [&file](std::uint64_t offset) { return file.line_at(offset); });
  file.close();
  log.warn(warnings, row.plausibility);
}

}  // namespace

int check_network(textio::channel_table& channels, int out_fd, int err_fd,
                  const check_options& options) {
  problem_log log(err_fd);
  station_table stations;
  try {
    channels.open_read(statements::open_station_list, station_list_name);
    load_stations(channels, stations);
  } catch (const textio::failure& stop) {
    // A bad record ends the list: nothing after it can be trusted. The stations before it are
    // checked all the same.
    log.report(station_list_name, stop, 0);
    channels.close(station_list_channel);
  }
  log.end_file(station_list_name);
  open_prediction series;
  for (std::size_t i = 0; i < series_file_names.size(); ++i) {
    series.create_series(statements::create_series[i], series_file_names[i], log);
  }

  std::vector<station_summary> rows;
  data_line record;
  plausibility_check tests(options.limits);
  for (std::int32_t index = 1; index <= stations.count(); ++index) {
    station_summary& row = rows.emplace_back();
    row.position = index;
    row.stnid = stations.stnid(index);
    row.filename = stations.filename(index);
    check_station(channels, stations, index, series, record, log, tests, row);
  }
  textio::write_standard_output(out_fd, summary_table(rows));
  if (log.any()) return textio::status_stopped;
  return options.strict && log.warned() ? status_warnings : textio::status_ok;
}

}  // namespace convert
