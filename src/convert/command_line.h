// SPDX-License-Identifier: Apache-2.0
#pragma once

// The command line: the arguments read into what they ask for (a conversion, a check and its
// options, the version, the help), the texts of `--help` and `--version`, and the change of
// directory that `-C` asks for.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace convert {

/// What the command line asks for.
struct command_line {
  /// In the order of precedence: of several, the last one listed is done.
  enum class action { convert, check, version, help };
  action what = action::convert;
  /// The directories to change to before the run, in order, each relative to the one before.
  std::vector<std::string_view> directories;
  /// The limits file of the check's plausibility tests; empty for the built-in limits.
  std::string_view limits;
  /// Whether a check with warnings and no problem ends with its own status.
  bool strict = false;
  /// Whether the check reports in JSON Lines (`--format=jsonl`) rather than in text.
  bool jsonl = false;
};

/// Reads the arguments after the program's name. An argument it does not know, or an option
/// without its directory, file or format, a format other than `text` or `jsonl`, and `--limits`,
/// `--strict` or `--format` without `--check`, stop the program (status 2) with a report
/// pointing at `--help`.
command_line parse_command_line(std::span<const char* const> args);

/// The text of `--help`.
std::string_view usage_text();

/// The text of `--version`: the program's name and version, then its copyright and licence.
std::string version_text();

/// Changes the current directory to `directory`; stops the program (status 2) when it cannot.
void enter_directory(std::string_view directory);

}  // namespace convert
