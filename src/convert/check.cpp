#include "convert/check.h"

#include <array>
#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "convert/data_line.h"
#include "convert/run.h"
#include "convert/series.h"
#include "convert/statements.h"
#include "convert/station_summary.h"
#include "convert/stations.h"
#include "textio/os.h"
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
    std::string text{textio::program_name};
    text += ": ";
    text += file;
    text += ':';
    text += std::to_string(stop.context ? stop.context->line : line);
    text += ": ";
    text += stop.message;
    if (stop.context) {
      text += ": ";
      text += stop.context->text;
    }
    write(text);
  }

  /// Ends the problems of `file`, with the count of those not shown.
  void end_file(std::string_view file) {
    if (in_file_ > shown_problems) {
      std::string text{textio::program_name};
      text += ": ";
      text += file;
      text += ": " + std::to_string(in_file_ - shown_problems) + " more problems";
      write(text);
    }
    in_file_ = 0;
  }

  /// Whether any problem was found.
  bool any() const { return total_ != 0; }

 private:
  /// A report that cannot be written is lost; the exit status still tells.
  void write(std::string text) {
    text += '\n';
    static_cast<void>(textio::write_all(err_fd_, text));
  }

  int err_fd_;
  std::size_t in_file_ = 0;
  std::size_t total_ = 0;
};

/// Reports what would keep the series file `name` from being created at `create`: a directory
/// of that name, a file that may not be written, or a directory that may not take a new file.
void check_series_file(const textio::statement& create, std::string_view name, problem_log& log) {
  const std::string path(name);
  textio::os::file_info info;
  int error_number = textio::os::info_of_name(path, info);
  if (error_number == 0) {
    if (info.kind == textio::os::file_kind::directory)
      error_number = EISDIR;
    else
      error_number = textio::os::may_write(path);
  } else if (error_number == ENOENT) {
    error_number = textio::os::may_create_in(".");
  }  // otherwise a symbolic link loop, say: the create fails the same way
  if (error_number == 0) return;
  log.report(name, textio::statement_failure(create, {}, textio::open_message(name, error_number)),
             0);
  log.end_file(name);
}

/// The series files as a run has them open when it opens the data files: the files of those
/// names as they are now, or, for one not yet there, the file the run creates in the current
/// directory. Looked at once: the check changes none of them.
class series_file_set {
 public:
  series_file_set() {
    have_here_ = textio::os::info_of_name(".", here_) == 0;
    for (std::size_t i = 0; i < series_file_names.size(); ++i) {
      const int error_number =
          textio::os::info_of_name(std::string(series_file_names[i]), files_[i]);
      exists_[i] = error_number == 0;
      created_[i] = error_number == ENOENT;
    }
  }

  /// Whether the file `id` is one of them.
  bool holds(const textio::channel_table::file_identity& id) const {
    for (std::size_t i = 0; i < files_.size(); ++i) {
      // A directory of that name stops the run before; the open reports it like any other.
      if (exists_[i] && files_[i].kind != textio::os::file_kind::directory &&
          files_[i].id == id) {
        return true;
      }
    }
    return false;
  }

  /// Whether `name`, a file that does not exist, is one of them that the run creates.
  bool creates(std::string_view name) const {
    const std::size_t slash = name.find_last_of(textio::os::name_separators());
    const std::string_view base = slash == std::string_view::npos ? name : name.substr(slash + 1);
    for (std::size_t i = 0; i < files_.size(); ++i) {
      if (!created_[i] || !textio::os::same_base_name(base, series_file_names[i])) continue;
      // The run creates it in the current directory: so is the data file's directory that one?
      const std::string directory = slash == std::string_view::npos ? "."
                                    : slash == 0                    ? "/"
                                                 : std::string(name.substr(0, slash));
      textio::os::file_info there;
      return have_here_ && textio::os::info_of_name(directory, there) == 0 &&
             here_.id == there.id;
    }
    return false;
  }

 private:
  std::array<textio::os::file_info, series_file_names.size()> files_{};
  std::array<bool, series_file_names.size()> exists_{};
  std::array<bool, series_file_names.size()> created_{};
  textio::os::file_info here_;
  bool have_here_ = false;
};

/// Checks the data file of station `index` as a run converts it, and counts its lines in `row`.
/// `record` is the run's one data record.
void check_station(textio::channel_table& channels, const station_table& stations,
                   std::int32_t index, const series_file_set& series, data_record& record,
                   problem_log& log, station_summary& row) {
  const std::string_view name = stations.filename(index);
  // The series files are not open here as they are in a run, where such a data file is refused
  // as open already.
  const auto open_already = [] {
    return textio::statement_failure(statements::open_data_file, {},
                                     textio::format_message(textio::message_id::already_open));
  };
  try {
    channels.open_read(statements::open_data_file, name);
  } catch (const textio::failure& stop) {
    log.report(name, series.creates(name) ? open_already() : stop, 0);
    log.end_file(name);
    return;
  }
  if (series.holds(channels.identity(data_channel))) {
    channels.close(data_channel);
    log.report(name, open_already(), 0);
    log.end_file(name);
    return;
  }
  textio::record_input& input = channels.input(data_channel);
  try {
    channels.skip_record(statements::skip_first_line);
    std::string_view line;
    std::size_t number = 0;
    while (next_data_line(channels, line, number)) {
      try {
        parse_data_line(line, record);
      } catch (const textio::failure& stop) {
        textio::failure problem = stop;
        problem.context = textio::line_context{std::string(name), number, textio::shown_line(line)};
        log.report(name, problem, number);
        continue;
      }
      const data_record given = record;
      clean_record(stations.conv(index), record);
      row.add(given, record);
    }
  } catch (const textio::failure& stop) {
    log.report(name, stop, input.line_number());
  }
  channels.close(data_channel);
  log.end_file(name);
}

}  // namespace

int check_network(textio::channel_table& channels, int out_fd, int err_fd) {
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
  for (std::size_t i = 0; i < series_file_names.size(); ++i) {
    check_series_file(statements::create_series[i], series_file_names[i], log);
  }

  const series_file_set series;
  std::vector<station_summary> rows;
  data_record record;
  for (std::int32_t index = 1; index <= stations.count(); ++index) {
    station_summary& row = rows.emplace_back();
    row.position = index;
    row.stnid = stations.stnid(index);
    row.filename = stations.filename(index);
    check_station(channels, stations, index, series, record, log, row);
  }
  if (const int error_number = textio::write_all(out_fd, summary_table(rows))) {
    throw textio::failure{textio::status_stopped,
                          {textio::refused_output_line("standard output", error_number)}};
  }
  return log.any() ? textio::status_stopped : textio::status_ok;
}

}  // namespace convert
