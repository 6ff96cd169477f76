#include "convert/run.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "convert/data_line.h"
#include "convert/series.h"
#include "convert/stations.h"
#include "textio/free_form_writer.h"

namespace convert {
namespace {

constexpr int data_channel = 11;

constexpr textio::statement open_station_list{17, station_list_channel};
constexpr textio::statement open_data_file{54, data_channel};
constexpr textio::statement skip_first_line{55, data_channel};
constexpr textio::statement read_data_line{60, data_channel};

/// Writes the report lines, each ended by LF, in one write. A refused report cannot be reported.
void write_report(int err_fd, const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += '\n';
  }
  const char* bytes = text.data();
  std::size_t size = text.size();
  while (size > 0) {
    const ssize_t n = ::write(err_fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
}

}  // namespace

void run(textio::channel_table& channels) {
  channels.write_free_form(textio::console, {"Enter the name of the ZAD station list"});

  channels.open_read(open_station_list, station_list_name);
  const station_table stations = load_stations(channels);

  series_files series(channels);
  data_record record;
  for (std::int32_t index = 1; index <= stations.count(); ++index) {
    channels.write_free_form(textio::console,
                             {"Processing station Id: ", index, stations.stnid(index)});
    channels.open_read(open_data_file, stations.filename(index));
    channels.skip_record(skip_first_line);
    series.write_station_line(stations.stnid(index), stations.lat(index), stations.lon(index));
    std::string_view line;
    // An empty line counts as one that begins with a blank.
    while (channels.read_line(read_data_line, line_length, line) && !line.empty() &&
           line.front() != ' ') {
      convert_line(line, stations.conv(index), record);
      series.write_records(record);
    }
    channels.close(data_channel);
  }
  series.close();
}

int run_program(int out_fd, int err_fd) {
  // A closed pipe or a file-size limit refuses a write like a full disk: reported, with the
  // clean-up writing out every other channel, never a silent kill that loses the blocks.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);

  int status = textio::status_ok;
  std::vector<std::string> report;
  std::optional<textio::channel_table> channels;
  try {
    channels.emplace(out_fd);
    run(*channels);
  } catch (textio::failure& stop) {
    status = stop.status;
    report = std::move(stop.lines);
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
