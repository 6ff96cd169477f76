#include "convert/check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "convert/data_line.h"
#include "convert/run.h"
#include "convert/series.h"
#include "convert/statements.h"
#include "convert/station_summary.h"
#include "convert/stations.h"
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
  struct stat info {};
  int error_number = 0;
  if (::stat(path.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode))
      error_number = EISDIR;
    else if (::access(path.c_str(), W_OK) != 0)
      error_number = errno;
  } else if (errno != ENOENT) {
    error_number = errno;  // a symbolic link loop, say: the create fails the same way
  } else if (::access(".", W_OK) != 0) {
    error_number = errno;
  }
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
    have_here_ = ::stat(".", &here_) == 0;
    for (std::size_t i = 0; i < series_file_names.size(); ++i) {
      const std::string path(series_file_names[i]);
      exists_[i] = ::stat(path.c_str(), &files_[i]) == 0;
      created_[i] = !exists_[i] && errno == ENOENT;
    }
  }

  /// Whether the file `id` is one of them.
  bool holds(const textio::channel_table::file_identity& id) const {
    for (std::size_t i = 0; i < files_.size(); ++i) {
      // A directory of that name stops the run before; the open reports it like any other.
      if (exists_[i] && !S_ISDIR(files_[i].st_mode) && files_[i].st_dev == id.dev &&
          files_[i].st_ino == id.ino) {
        return true;
      }
    }
    return false;
  }

  /// Whether `name`, a file that does not exist, is one of them that the run creates.
  bool creates(std::string_view name) const {
    const std::size_t slash = name.rfind('/');
    const std::string_view base = slash == std::string_view::npos ? name : name.substr(slash + 1);
    for (std::size_t i = 0; i < files_.size(); ++i) {
      if (!created_[i] || base != series_file_names[i]) continue;
      // The run creates it in the current directory: so is the data file's directory that one?
      const std::string directory = slash == std::string_view::npos ? "."
                                    : slash == 0                    ? "/"
                                                 : std::string(name.substr(0, slash));
      struct stat there {};
      return have_here_ && directory.find('\0') == std::string::npos &&
             ::stat(directory.c_str(), &there) == 0 && same_file(here_, there);
    }
    return false;
  }

 private:
  static bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
  }

  std::array<struct stat, series_file_names.size()> files_{};
  std::array<bool, series_file_names.size()> exists_{};
  std::array<bool, series_file_names.size()> created_{};
  struct stat here_ {};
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
