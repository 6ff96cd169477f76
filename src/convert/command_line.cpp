// SPDX-License-Identifier: Apache-2.0
#include "convert/command_line.h"

#include <algorithm>
#include <string>

#include "convert/messages.h"
#include "convert/version.h"
#include "platform/files.h"
#include "textio/failure.h"

namespace convert {
namespace {

// Turns the program's arguments into a `command_line` and supplies the help text, the version text
// and the directory change that go with it. Parsing only records what was asked: it opens no file
// and enters no directory, and the names it keeps are views of the caller's argument strings,
// which must outlive the result. A refused argument and a refused directory both leave as a thrown
// `textio::failure` with `status_stopped`.
constexpr std::string_view usage =
    "Usage: zad2vorne [--check [--strict] [--limits FILE] [--format FORMAT]] [-C DIR]\n"
    "Converts the station network in the current directory into five VORNE series files.\n"
    "\n"
    "Reads the station list ZAD_Stations_v1.txt and the data file of every station it lists, and\n"
    "writes hs_ZAD_v1.VORNE, dir_ZAD_v1.VORNE, tm_ZAD_v1.VORNE, tp_ZAD_v1.VORNE and\n"
    "watlev_ZAD_v1.VORNE beside them, replacing earlier ones. Progress goes to standard output,\n"
    "a report of what stopped the run to standard error.\n"
    "\n"
    "Options:\n"
    "      --check          read everything as a conversion would and report every problem\n"
    "                       and a summary of each station; no series file is written;\n"
    "                       values that convert but look wrong are warnings\n"
    "      --strict         with --check: exit with status 3 when there are warnings and\n"
    "                       no problem\n"
    "      --limits FILE    with --check: the limits of the warnings, read from FILE\n"
    "      --format FORMAT  with --check: report as text (the default) or as jsonl, one\n"
    "                       JSON object a line on standard output\n"
    "  -C, --directory DIR  work in DIR instead of the current directory\n"
    "  -h, --help           show this text and exit\n"
    "  -V, --version        show the version and exit\n"
    "\n"
    "Exit status: 0 when the conversion is complete (with --check: would be); 2 when a file\n"
    "cannot be opened, read or written, or a line cannot be read; 1 when memory runs out;\n"
    "with --check --strict, 3 when it would be complete but there are warnings.\n"
    "The manual page zad2vorne(1) describes the files and the reports.\n";

// After the version, as GNU programs give it.
constexpr std::string_view licence =
    "Copyright 2026 The zad2vorne authors\n"
    "License Apache-2.0: Apache License, Version 2.0 "
    "<https://www.apache.org/licenses/LICENSE-2.0>\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

/// Stops the program with the refusal `id` of an argument, pointing at `--help`.
[[noreturn]] void refuse(message_id id, std::string_view argument = {}) {
  throw textio::failure{
      textio::status_stopped,
      {report_line(id, {argument}), format_message(message_id::try_help, {program_name})}};
}

}  // namespace

// Reads the arguments once, left to right, and leaves the rules between options until after the
// loop, so `--strict --check` and `--check --strict` mean the same. An unknown argument is refused
// even beside `--help`.
command_line parse_command_line(std::span<const char* const> args) {
  command_line command;
  // The two flags record what the result cannot show: `--limits=` leaves an empty name, as no
  // option does, and `--format text` leaves `jsonl` at its default.
  bool limits_given = false;
  bool format_given = false;
  const auto set_format = [&](std::string_view format) {
    if (format == "jsonl") {
      command.jsonl = true;
    } else if (format == "text") {
      command.jsonl = false;
    } else if (format.empty()) {
      // Reached by `--format=` and by an empty argument after `--format`: both count as a missing
      // format.
      refuse(message_id::needs_format);
    } else {
      refuse(message_id::unknown_format, format);
    }
    format_given = true;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // Help comes before the version, the version before a check, a check before a conversion.
    if (arg == "-h" || arg == "--help") {
      // The larger enumerator wins, whatever the order of the arguments: `--version --check` stays
      // at `version`. The enumerators must therefore keep their order.
      command.what = std::max(command.what, command_line::action::help);
    } else if (arg == "-V" || arg == "--version") {
      command.what = std::max(command.what, command_line::action::version);
    } else if (arg == "--check") {
      command.what = std::max(command.what, command_line::action::check);
    } else if (arg == "-C" || arg == "--directory") {
      // The next argument is taken as the value whatever it looks like: `-C --check` names a
      // directory `--check` and asks for no check.
      if (i + 1 == args.size()) refuse(message_id::needs_directory, arg);
      command.directories.push_back(args[++i]);
    } else if (arg == "--strict") {
      command.strict = true;
    } else if (arg == "--limits") {
      if (i + 1 == args.size()) refuse(message_id::needs_file);
      command.limits = args[++i];
      limits_given = true;
    } else if (arg.starts_with("--limits=")) {
      // The cut is at the first equals sign, so `--limits=a=b` names the file `a=b`.
      command.limits = arg.substr(arg.find('=') + 1);
      limits_given = true;
    } else if (arg == "--format") {
      if (i + 1 == args.size()) refuse(message_id::needs_format);
      set_format(args[++i]);
    } else if (arg.starts_with("--format=")) {
      set_format(arg.substr(arg.find('=') + 1));
    } else if (arg.starts_with("--directory=")) {
      command.directories.push_back(arg.substr(arg.find('=') + 1));
    } else if (arg.starts_with("-C")) {
      // A bare `-C` was taken further up, so at least one character follows here: `-Cdata` gives
      // `data`.
      command.directories.push_back(arg.substr(2));
    } else {
      refuse(message_id::unexpected_argument, arg);
    }
  }
  // `convert` is left only when no check, version or help was asked for, so `--help --strict`
  // passes. Of several misplaced options, the first one tested here is reported.
  if (command.what == command_line::action::convert) {
    if (limits_given) refuse(message_id::limits_needs_check);
    if (command.strict) refuse(message_id::strict_needs_check);
    if (format_given) refuse(message_id::format_needs_check);
  }
  // Tested after the block above, so that an empty `--limits=` without `--check` is reported as
  // needing the check, not a file.
  if (limits_given && command.limits.empty()) refuse(message_id::needs_file);
  return command;
}

std::string_view usage_text() { return usage; }

std::string version_text() {
  return std::string(program_name) + " " + std::string(version) + "\n" + std::string(licence);
}

// Meant to be called once for each directory, in the order given: `-C a -C b` ends in `a/b`. A
// failure leaves the changes already made in place.
void enter_directory(std::string_view directory) {
  const std::string path(directory);  // an argument: it holds no NUL byte
  const int error_number = platform::change_directory(path);
  if (error_number == 0) return;
  throw textio::failure{textio::status_stopped,
                        {report_line(message_id::cannot_change_directory,
                                     {path, platform::error_text(error_number)})}};
}

}  // namespace convert
