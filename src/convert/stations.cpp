// SPDX-License-Identifier: Apache-2.0
#include "convert/stations.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

#include "convert/record.h"
#include "convert/statements.h"
#include "textio/free_form_reader.h"

namespace convert {
namespace {

using statements::read_count;
using statements::read_station;
using statements::skip_header;

/// Obtains a column of `count` elements, left uninitialised: a list may claim millions of
/// stations and hold two, so rows are filled only when their record is read. The column's size
/// in bytes, `count` x `width`, must fit a signed 32-bit integer: a larger one is refused as
/// negative before any memory is asked for.
template <typename T>
std::unique_ptr<T[]> obtain_column(std::int32_t count, std::size_t width) {
  if (count <= 0) return {};
  const auto bytes = static_cast<std::uint64_t>(count) * width;
  if (bytes > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
    textio::fail_negative_allocation();
  }
  std::unique_ptr<T[]> column(new (std::nothrow) T[bytes / sizeof(T)]);
  if (!column) textio::fail_out_of_memory(textio::message_id::out_of_memory);
  return column;
}

}  // namespace

std::string_view station_table::text(const char* column, std::int32_t index) {
  const char* const value = column + row(index) * text_width;
  // Back over the blanks that pad the text, 8 at a time first: a text is mostly padding, and
  // it is looked at for every station.
  static_assert(text_width % 8 == 0);
  constexpr std::uint64_t eight_blanks = 0x2020202020202020u;
  std::size_t size = text_width;
  for (std::uint64_t word; size >= 8; size -= 8) {
    std::memcpy(&word, value + size - 8, sizeof word);
    if (word != eight_blanks) break;
  }
  while (size > 0 && value[size - 1] == ' ') --size;
  return {value, size};
}

void load_stations(textio::channel_table& channels, station_table& table) {
  textio::record_input& list = channels.input(station_list_channel);
  std::int32_t count = 0;
  const textio::list_item count_item[] = {count};
  channels.stop_on_failure(read_count, textio::read_list(list, count_item));
  channels.skip_record(skip_header);

  table.lat_ = obtain_column<double>(count, sizeof(double));
  table.lon_ = obtain_column<double>(count, sizeof(double));
  table.filename_ = obtain_column<char>(count, text_width);
  table.conv_ = obtain_column<double>(count, sizeof(double));
  table.stnid_ = obtain_column<char>(count, text_width);
  table.datum_ = obtain_column<char>(count, text_width);

  for (std::int32_t index = 1; index <= count; ++index) {
    const std::size_t row = station_table::row(index);
    const std::span<char> stnid(table.stnid_.get() + row * text_width, text_width);
    const std::span<char> filename(table.filename_.get() + row * text_width, text_width);
    const std::span<char> datum(table.datum_.get() + row * text_width, text_width);
    // What a record leaves unassigned (a slash, null values) reads as blank texts, an unknown
    // position (NaN) and no datum offset.
    std::memset(stnid.data(), ' ', text_width);
    std::memset(filename.data(), ' ', text_width);
    std::memset(datum.data(), ' ', text_width);
    table.lon_[row] = std::numeric_limits<double>::quiet_NaN();
    table.lat_[row] = std::numeric_limits<double>::quiet_NaN();
    table.conv_[row] = no_offset;
    const textio::list_item record[] = {stnid,           filename, table.lon_[row],
                                        table.lat_[row], datum,    table.conv_[row]};
    channels.stop_on_failure(read_station, textio::read_list(list, record));
    table.count_ = index;
  }
  channels.close(station_list_channel);
}

}  // namespace convert
