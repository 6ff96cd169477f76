#include "textio/failure.h"

#include <array>
#include <cerrno>

#include "textio/os.h"

namespace textio {
namespace {

// Indexed by message_id; "%s" and "%d" are filled by format_message.
constexpr std::array<std::string_view, static_cast<std::size_t>(message_id::count)>
    message_formats = {
        "",
        "File '%s' does not exist",
        "Permission denied trying to open file '%s'",
        "'%s' is a directory",
        "File already opened in another unit",
        "End of file",
        "Bad integer for item %d in list input",
        "Integer overflow while reading item %d",
        "Bad real number in item %d of list input",
        "Invalid string input in item %d",
        "Zero repeat count in item %d of list input",
        "Repeat count overflow in item %d of list input",
        "Read type %s where %s was expected for item %d",
        "Bad value during integer read",
        "Value overflowed during integer read",
        "File '%s' is open in another program",
        "'%s' is the name of a device, not of a file",
        "Unknown quantity '%s' (hs, tm, dir, tp, watlev or time)",
        "Unknown test '%s' for %s",
        "Wrong number of values for %s",
        "Bad limit '%s' for %s",
        "Lower limit above the upper for %s",
        "File '%s' is longer than 1 MiB",
        "%s more problems",
        "%s more warnings",
        "warning: %s: %s",
        "gap time %s after %s h, usual step %s h",
        "gap time %s after %s h, usual step none",
        "order time %s not later than %s",
        "range %s %s outside %s to %s",
        "spike %s %s between %s and %s, more than %s from their mean",
        "rate %s %s from %s in %s h, more than %s an hour",
        "flat %s %s on %s lines, %s or more",
};
static_assert(message_formats.back().size() != 0, "a message_id without its text");

/// The text of `id`, each "%s" taking the next of `texts` (none when they are used up) and "%d"
/// taking `number`.
std::string fill_message(message_id id, std::initializer_list<std::string_view> texts,
                         int number) {
  const std::string_view format = message_formats[static_cast<std::size_t>(id)];
  std::string text;
  const std::string_view* next = texts.begin();
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size()) {
      if (format[i + 1] == 's' && next != texts.end()) {
        text += *next++;
        ++i;
        continue;
      }
      if (format[i + 1] == 'd') {
        text += std::to_string(number);
        ++i;
        continue;
      }
    }
    text += format[i];
  }
  return text;
}

}  // namespace

std::string_view kind_name(item_kind kind) {
  switch (kind) {
    case item_kind::integer:
      return "INTEGER";
    case item_kind::real:
      return "REAL";
    case item_kind::text:
      break;
  }
  return "CHARACTER";
}

std::string format_message(message_id id, std::initializer_list<std::string_view> texts) {
  return fill_message(id, texts, 0);
}

std::string format_message(message_id id, std::string_view s1, std::string_view s2, int number) {
  return fill_message(id, {s1, s2}, number);
}

std::string open_message(std::string_view name, int error_number) {
  switch (error_number) {
    case ENOENT:
      return format_message(message_id::file_does_not_exist, name);
    case EACCES:
      return format_message(message_id::permission_denied, name);
    case EISDIR:
      return format_message(message_id::is_a_directory, name);
    case os::error_in_use:
      return format_message(message_id::open_in_another_program, name);
    case os::error_device_name:
      return format_message(message_id::device_name, name);
    default:
      return os::error_text(error_number);
  }
}

std::string format_message(const read_result& result) {
  if (result.kind == read_outcome::end) return format_message(message_id::end_of_file);
  return format_message(result.msg, kind_name(result.found), kind_name(result.expected),
                        result.item);
}

std::string shown_line(std::string_view characters) {
  constexpr char hex_digits[] = "0123456789ABCDEF";
  std::string text;
  for (const char c : characters.substr(0, shown_line_length)) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte <= 0x7e) {
      text += c;
    } else {
      text += "\\x";
      text += hex_digits[byte >> 4];
      text += hex_digits[byte & 0xf];
    }
  }
  if (characters.size() > shown_line_length) text += "...";
  return text;
}

std::string context_line(const line_context& at) {
  std::string line{program_name};
  line += ": ";
  line += at.file_name;
  line += ':';
  line += std::to_string(at.line);
  line += ": ";
  line += at.text;
  return line;
}

failure statement_failure(const statement& at, std::string_view file_name,
                          std::string_view message) {
  std::string location = "At line " + std::to_string(at.number) + " of file ";
  location += source_name;
  if (at.channel != no_channel) {
    location += " (unit = " + std::to_string(at.channel) + ", file = '";
    location += file_name;
    location += "')";
  }
  std::string message_line{error_prefix};
  message_line += message;
  return failure{
      status_stopped, {std::move(location), std::move(message_line)}, std::string(message)};
}

void fail(const statement& at, std::string_view file_name, std::string_view message) {
  throw statement_failure(at, file_name, message);
}

void fail_negative_allocation() {
  constexpr std::string_view message =
      "Attempt to allocate negative amount of memory. Possible integer overflow";
  std::string line{error_prefix};
  line += message;
  throw failure{status_stopped, {std::move(line)}, std::string(message)};
}

failure memory_failure(std::string_view what) {
  std::string line = "Operating system error: ";
  line += os::error_text(ENOMEM);
  return failure{status_out_of_memory, {std::move(line), std::string{what}}};
}

void fail_out_of_memory(std::string_view what) { throw memory_failure(what); }

std::string refused_output_line(std::string_view what, int error_number) {
  std::string line{error_prefix};
  line += "Cannot write ";
  line += what;
  line += ": ";
  line += os::error_text(error_number);
  return line;
}

}  // namespace textio
