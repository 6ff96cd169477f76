#include "convert/messages.h"

#include <array>
#include <cstddef>

namespace convert {
namespace {

// Indexed by message_id; each "%s" is filled by format_message.
constexpr std::array<std::string_view, static_cast<std::size_t>(message_id::count)>
    message_formats = {
        "%s:%s: %s",
        "%s:%s: %s: %s",
        "%s: %s more problems",
        "%s: %s more warnings",
        "%s:%s: warning: %s: %s",
        "unexpected argument '%s'",
        "option '%s' needs a directory",
        "option '--limits' needs a file",
        "option '--limits' needs '--check'",
        "option '--strict' needs '--check'",
        "Try '%s --help'.",
        "cannot change to directory '%s': %s",
        "Unknown quantity '%s' (hs, tm, dir, tp, watlev or time)",
        "Unknown test '%s' for %s",
        "Wrong number of values for %s",
        "Bad limit '%s' for %s",
        "Lower limit above the upper for %s",
        "File '%s' is longer than 1 MiB",
        "gap time %s after %s h, usual step %s h",
        "gap time %s after %s h, usual step none",
        "order time %s not later than %s",
        "range %s %s outside %s to %s",
        "spike %s %s between %s and %s, more than %s from their mean",
        "rate %s %s from %s in %s h, more than %s an hour",
        "flat %s %s on %s lines, %s or more",
};
static_assert(message_formats.back().size() != 0, "a message_id without its text");

}  // namespace

std::string format_message(message_id id, std::initializer_list<std::string_view> texts) {
  return textio::format_text(message_formats[static_cast<std::size_t>(id)], texts);
}

std::string report_line(message_id id, std::initializer_list<std::string_view> texts) {
  std::string line{program_name};
  line += ": ";
  line += format_message(id, texts);
  return line;
}

std::string context_line(const textio::line_context& at) {
  return report_line(message_id::at_line, {at.file_name, std::to_string(at.line), at.text});
}

}  // namespace convert
