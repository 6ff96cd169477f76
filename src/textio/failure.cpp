// SPDX-License-Identifier: Apache-2.0
#include "textio/failure.h"

#include <array>
#include <cerrno>

#include "platform/files.h"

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
        "At line %s of file %s",
        "At line %s of file %s (unit = %s, file = '%s')",
        "Internal error: %s",
        "Attempt to allocate negative amount of memory. Possible integer overflow",
        "Operating system error: %s",
        "Memory allocation failed",
        "Out of memory",
        "Cannot write %s: %s",
        "standard output",
        "file '%s'",
        "end of file",
};
// An array with fewer initialisers than elements fills the rest with empty views, so an id added
// without its text leaves the last entry empty and stops the build here. The order of the texts is
// not checked: each must stand at its id's position.
static_assert(message_formats.back().size() != 0, "a message_id without its text");

}  // namespace

std::string_view kind_name(item_kind kind) {
  switch (kind) {
    case item_kind::integer:
      return "INTEGER";
    case item_kind::real:
      return "REAL";
    case item_kind::text:
      // Leaves the switch for the return below it, so the function returns a name on every path.
      break;
  }
  return "CHARACTER";
}

// Fills in a single pass over the format. Inserted text is never scanned again, so a file name
// that itself contains "%s" comes out unchanged.
std::string format_text(std::string_view format, std::initializer_list<std::string_view> texts,
                        int number) {
  std::string text;
  const std::string_view* next = texts.begin();
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size()) {
      // Once the texts are used up, a further "%s" fails this test and is copied as it stands,
      // without reading past the list.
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

std::string format_message(message_id id, std::initializer_list<std::string_view> texts) {
  return format_text(message_formats[static_cast<std::size_t>(id)], texts);
}

// Both texts are always handed on, so a "%s" whose argument was left out becomes nothing instead
// of staying visible.
std::string format_message(message_id id, std::string_view s1, std::string_view s2, int number) {
  return format_text(message_formats[static_cast<std::size_t>(id)], {s1, s2}, number);
}

std::string open_message(std::string_view name, int error_number) {
  // The platform's own codes share this switch with the errno values, so they must differ from
  // them and from each other, or it does not compile.
  switch (error_number) {
    case ENOENT:
      return format_message(message_id::file_does_not_exist, name);
    case EACCES:
      return format_message(message_id::permission_denied, name);
    case EISDIR:
      return format_message(message_id::is_a_directory, name);
    case platform::error_in_use:
      return format_message(message_id::open_in_another_program, name);
    case platform::error_device_name:
      return format_message(message_id::device_name, name);
    default:
      return platform::error_text(error_number);
  }
}

std::string format_message(const read_result& result) {
  // The end condition has one fixed text; `result.msg` is not looked at.
  if (result.kind == read_outcome::end) return format_message(message_id::end_of_file);
  // The kinds and the item go along for every message, and a format without their placeholders
  // ignores them. For read_type, found integer, expected real and item 3 give "Read type INTEGER
  // where REAL was expected for item 3".
  return format_message(result.msg, kind_name(result.found), kind_name(result.expected),
                        result.item);
}

std::string shown_line(std::string_view characters) {
  constexpr char hex_digits[] = "0123456789ABCDEF";
  std::string text;
  // The limit counts input bytes, not output: 100 unprintable bytes become 400 characters.
  for (const char c : characters.substr(0, shown_line_length)) {
    // Where char is signed, a byte such as 0xE9 would be negative and index before `hex_digits`;
    // unsigned, it gives 14 and 9, hence "\xE9".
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

std::string error_line(std::string_view message) {
  std::string line{error_prefix};
  line += message;
  return line;
}

failure statement_failure(const statement& at, std::string_view file_name,
                          std::string_view message) {
  const std::string number = std::to_string(at.number);
  // The second form has four texts, so its braces select the list overload. The temporary strings
  // live until the whole expression ends, long enough for the views on them.
  std::string location =
      at.channel == no_channel
          ? format_message(message_id::location, number, at.source)
          : format_message(message_id::location_on_channel,
                           {number, at.source, std::to_string(at.channel), file_name});
  return failure{status_stopped, {std::move(location), error_line(message)}, std::string(message)};
}

void fail(const statement& at, std::string_view file_name, std::string_view message) {
  throw statement_failure(at, file_name, message);
}

void fail_negative_allocation() {
  std::string message = format_message(message_id::negative_allocation);
  // Braces evaluate the arguments from left to right, so `error_line` reads `message` before it is
  // moved from. Parentheses would not guarantee that order.
  throw failure{status_stopped, {error_line(message)}, std::move(message)};
}

failure memory_failure(message_id what) {
  // The code is always ENOMEM, not the current errno, which other calls may have changed. Neither
  // line gets `error_prefix`, and `message` stays empty.
  return failure{status_out_of_memory,
                 {format_message(message_id::operating_system_error, platform::error_text(ENOMEM)),
                  format_message(what)}};
}

void fail_out_of_memory(message_id what) { throw memory_failure(what); }

failure internal_failure(std::string_view what) {
  return failure{status_stopped, {error_line(format_message(message_id::internal_error, what))}};
}

std::string refused_output_line(std::string_view file_name, int error_number) {
  // The inner call quotes the name, and its result then fills the first "%s" of the outer format:
  // "Error: Cannot write file 'a.txt': " and the system's text.
  return error_line(format_message(message_id::cannot_write,
                                   format_message(message_id::output_file, file_name),
                                   platform::error_text(error_number)));
}

std::string refused_standard_output_line(int error_number) {
  return error_line(format_message(message_id::cannot_write,
                                   format_message(message_id::standard_output),
                                   platform::error_text(error_number)));
}

}  // namespace textio
