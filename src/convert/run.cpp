#include "convert/run.h"

#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "convert/check.h"
#include "convert/command_line.h"
#include "convert/data_line.h"
#include "convert/plausibility.h"
#include "convert/series.h"
#include "convert/statements.h"
#include "convert/stations.h"
#include "textio/os.h"
#include "textio/record_output.h"

namespace convert {
namespace {

using statements::open_data_file;
using statements::open_station_list;
using statements::read_data_line;
using statements::skip_first_line;

/// Writes the report lines, each ended by LF, in one write. A refused report cannot be reported.
void write_report(int err_fd, const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += '\n';
  }
  static_cast<void>(textio::write_all(err_fd, text));
}

/// Writes the answer to `--help` or `--version`; a refusal stops the program (status 2).
void answer(int out_fd, std::string_view text) {
  if (const int error_number = textio::write_all(out_fd, text)) {
    throw textio::failure{textio::status_stopped,
                          {textio::refused_output_line("standard output", error_number)}};
  }
}

/// Converts the data files of `stations` into `series`, one station after another.
void convert_stations(textio::channel_table& channels, const station_table& stations,
                      series_files& series) {
  data_line record;
  for (std::int32_t index = 1; index <= stations.count(); ++index) {
    channels.write_free_form(textio::console,
                             {"Processing station Id: ", index, stations.stnid(index)});
    channels.open_read(open_data_file, stations.filename(index));
    channels.skip_record(skip_first_line);
    series.write_station_line(stations.stnid(index), stations.lat(index), stations.lon(index));
    std::string_view line;
    std::size_t number = 0;
    while (next_data_line(channels, line, number)) {
      try {
        convert_line(line, stations.conv(index), record);
      } catch (textio::failure& stop) {
        stop.context = textio::line_context{std::string(stations.filename(index)), number,
                                            textio::shown_line(line)};
        throw;
      }
      series.write_records(record);
    }
    channels.close(data_channel);
  }
}

}  // namespace

bool next_data_line(textio::channel_table& channels, std::string_view& line, std::size_t& number) {
  number = channels.input(data_channel).line_number();
  // An empty line counts as one that begins with a blank.
  return channels.read_line(read_data_line, line_length, line) && !line.empty() &&
         line.front() != ' ';
}

void run(textio::channel_table& channels, textio::writer_thread writer) {
  channels.write_free_form(textio::console, {"Enter the name of the ZAD station list"});

  channels.open_read(open_station_list, station_list_name);
  station_table stations;
  load_stations(channels, stations);

  series_files series(channels);
  channels.start_writer(writer);
  try {
    convert_stations(channels, stations, series);
  } catch (...) {
    // Everything converted before the stop is written first; a refusal met there stops the
    // run instead, as it came first.
    channels.finish_writer();
    throw;
  }
  channels.finish_writer();
  series.close();
}

int run_program(int out_fd, int err_fd, std::span<const char* const> args,
                textio::writer_thread writer) {
  // A closed pipe or a file-size limit refuses a write like a full disk: reported, with the
  // clean-up writing out every other channel, never a silent kill that loses the blocks.
  textio::os::ignore_write_signals();

  int status = textio::status_ok;
  std::vector<std::string> report;
  std::optional<textio::channel_table> channels;
  try {
    const command_line command = parse_command_line(args);
    if (command.what == command_line::action::help) {
      answer(out_fd, usage_text());
    } else if (command.what == command_line::action::version) {
      answer(out_fd, version_text());
    } else {
      // The limits file is named from where the command was given, and refused before any
      // data file is read.
      check_options options;
      options.strict = command.strict;
      if (!command.limits.empty()) read_limits(command.limits, options.limits);
      for (const std::string_view directory : command.directories) enter_directory(directory);
      channels.emplace(out_fd);
      if (command.what == command_line::action::check) {
        status = check_network(*channels, out_fd, err_fd, options);
      } else {
        run(*channels, writer);
      }
    }
  } catch (textio::failure& stop) {
    status = stop.status;
    report = std::move(stop.lines);
    if (stop.context) report.push_back(textio::context_line(*stop.context));
  } catch (const std::bad_alloc&) {
    textio::failure stop = textio::memory_failure("Memory allocation failed");
    status = stop.status;
    report = std::move(stop.lines);
  } catch (const std::exception& fault) {
    status = textio::status_stopped;
    report = {std::string(textio::error_prefix) + "Internal error: " + fault.what()};
  }
  // The report comes before the clean-up writes out the console's block.
  write_report(err_fd, report);
  if (channels) {
    report = channels->clean_up();
    channels.reset();
    if (!report.empty()) {
      write_report(err_fd, report);
      if (status == textio::status_ok) status = textio::status_stopped;
    }
  }
  return status;
}

}  // namespace convert
