// SPDX-License-Identifier: Apache-2.0
#include "convert/run.h"

#include <cstdint>
#include <memory>

#include "convert/data_file.h"
#include "convert/data_line.h"
#include "convert/line_scan.h"
#include "convert/series.h"
#include "convert/statements.h"
#include "convert/stations.h"

namespace convert {
namespace {

/// Converts the data files of `stations` into `series`, one station after another.
void convert_stations(textio::channel_table& channels, const station_table& stations,
                      series_files& series) {
  data_line record;
  const auto plain = std::make_unique<plain_converter>();
  const std::span<value_end, 5> ends = series.value_ends();
  for (std::int32_t index = 1; index <= stations.count(); ++index) {
    channels.write_free_form(textio::console,
                             {"Processing station Id: ", index, stations.stnid(index)});
    data_file file(channels, stations.filename(index));
    file.open();
    file.skip_header();
    series.write_station_line(stations.stnid(index), stations.lat(index), stations.lon(index));
    const double conv = stations.conv(index);
    while (file.next()) {
      // Lines of the plain shape go straight to their value fields; the others, and the lines
      // with a text that is no value, are read and cleaned whole.
      if (plain->convert(file.line(), conv, record, ends)) [[likely]] {
        series.write_filled_records(record.values);
        continue;
      }
      try {
        convert_line(file.line(), conv, record);
      } catch (textio::failure& stop) {
        file.add_context(stop);
        throw;
      }
      series.write_records(record);
    }
    file.close();
  }
}

}  // namespace

void run(textio::channel_table& channels, textio::writer_thread writer) {
  channels.write_free_form(textio::console, {"Enter the name of the ZAD station list"});

  channels.open_read(statements::open_station_list, station_list_name);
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

}  // namespace convert
