// SPDX-License-Identifier: Apache-2.0
#pragma once

// Failures of the record layer: the table of the layer's report texts, the outcome of a read
// that a caller branches on, and the one failure type that stops a run with its exit status
// (exit_status.h) and report lines, with the functions that build it where the location is known.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "textio/exit_status.h"

namespace textio {

/// The texts of the record layer's reports: failed opens, reads and writes, their locations,
/// memory that ran out and faults; `format_message` gives them.
enum class message_id : std::uint8_t {
  none,
  file_does_not_exist,
  permission_denied,
  is_a_directory,
  already_open,
  end_of_file,
  bad_integer,
  integer_overflow,
  bad_real,
  invalid_string,
  zero_repeat,
  repeat_overflow,
  read_type,
  bad_value,
  value_overflow,
  open_in_another_program,
  device_name,
  location,
  location_on_channel,
  internal_error,
  negative_allocation,
  operating_system_error,
  memory_allocation_failed,
  out_of_memory,
  cannot_write,
  standard_output,
  output_file,
  end_of_file_shown,
  count,  ///< the number of messages, not a message
};

/// The kind of a value read or written.
enum class item_kind : std::uint8_t { integer, real, text };

/// How a read ended: all items read, the error condition, or the end condition.
enum class read_outcome : std::uint8_t { success, error, end };

/// The outcome of a read, with what its message needs.
struct [[nodiscard]] read_result {
  read_outcome kind = read_outcome::success;
  message_id msg = message_id::none;
  int item = 0;                             ///< 1-based item number shown in list-input messages
  item_kind found = item_kind::integer;     ///< kind of a repeated value (read_type only)
  item_kind expected = item_kind::integer;  ///< kind of its target (read_type only)

  explicit operator bool() const { return kind == read_outcome::success; }
};

/// "INTEGER", "REAL" or "CHARACTER".
std::string_view kind_name(item_kind kind);

/// `format` with each "%s" taking the next of `texts` (none when they are used up) and "%d"
/// taking `number`: the one filler of every message table.
std::string format_text(std::string_view format, std::initializer_list<std::string_view> texts,
                        int number = 0);

/// The message text of `id`: each "%s" takes the next of `s1`, `s2`; "%d" takes `number`.
std::string format_message(message_id id, std::string_view s1 = {}, std::string_view s2 = {},
                           int number = 0);

/// The message text of `id` with each "%s" taking the next of `texts`, for messages of more
/// than two texts.
std::string format_message(message_id id, std::initializer_list<std::string_view> texts);

/// The message text of an open of `name` that the system refused with `error_number`.
std::string open_message(std::string_view name, int error_number);

/// The message text of a read that did not succeed ("End of file" for the end condition).
std::string format_message(const read_result& result);

/// Marks a statement that names no channel (a read from an in-memory record).
inline constexpr int no_channel = -1;

/// A statement of the run that can fail: its fixed number in the source `source` and the
/// channel it works on; its report's location line names all three.
struct statement {
  int number = 0;
  int channel = no_channel;
  std::string_view source = {};
};

/// The line of a file that a failed read stood on.
struct line_context {
  std::string file_name;
  std::size_t line = 0;  ///< counted from 1; the last line (0 for none) at the end of the file
  std::string text;      ///< the line as `shown_line` shows it, or "end of file"
};

/// A stop of the run: its exit status and the lines of its report, without line ends.
struct failure {
  failure(int stop_status, std::vector<std::string> report_lines, std::string message_text = {})
      : status(stop_status), lines(std::move(report_lines)), message(std::move(message_text)) {}

  int status = status_stopped;
  std::vector<std::string> lines;
  std::string message;                  ///< the message line's text after `error_prefix`
  std::optional<line_context> context;  ///< the line of a file whose content stopped the run
};

/// The fixed text that begins every message line.
inline constexpr std::string_view error_prefix = "Error: ";

/// Characters of a line that a report shows at most.
inline constexpr std::size_t shown_line_length = 100;

/// `characters` as a report shows them: bytes 0x20 to 0x7E as they are, every other byte as
/// \xHH; after `shown_line_length` characters the rest is cut and "..." appended.
std::string shown_line(std::string_view characters);

/// `error_prefix` and `message`: the message line of a report.
std::string error_line(std::string_view message);

/// The report of a failed statement `at` (status 2): a location line naming `file_name`, then
/// the message line.
failure statement_failure(const statement& at, std::string_view file_name,
                          std::string_view message);

/// Stops the run at `at` (status 2): a location line naming `file_name`, then the message line.
[[noreturn]] void fail(const statement& at, std::string_view file_name, std::string_view message);

/// Stops the run because a size computed for an allocation overflowed (status 2, no location line).
[[noreturn]] void fail_negative_allocation();

/// The report of memory that ran out (status 1): the platform's text, then the text of `what`.
failure memory_failure(message_id what);

/// Stops the run with `memory_failure(what)`.
[[noreturn]] void fail_out_of_memory(message_id what);

/// The report of a fault of the program itself, an exception whose text is `what` (status 2).
failure internal_failure(std::string_view what);

/// The report line of output to file `file_name` that the system refused.
std::string refused_output_line(std::string_view file_name, int error_number);

/// The report line of output to standard output that the system refused.
std::string refused_standard_output_line(int error_number);

}  // namespace textio
