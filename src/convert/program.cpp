// SPDX-License-Identifier: Apache-2.0
#include "convert/program.h"

#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "convert/check.h"
#include "convert/command_line.h"
#include "convert/messages.h"
#include "convert/plausibility_limits.h"
#include "convert/run.h"
#include "platform/files.h"
#include "textio/exit_status.h"
#include "textio/record_output.h"

namespace convert {
namespace {

/// Writes the report lines, each ended by LF, in one write. A refused report cannot be reported.
void write_report(int err_fd, const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += '\n';
  }
  static_cast<void>(textio::write_all(err_fd, text));
}

}  // namespace

int run_program(int out_fd, int err_fd, std::span<const char* const> args,
                textio::writer_thread writer) {
  // A closed pipe or a file-size limit refuses a write like a full disk: reported, with the
  // clean-up writing out every other channel, never a silent kill that loses the blocks.
  platform::ignore_write_signals();

  int status = textio::status_ok;
  std::vector<std::string> report;
  std::optional<textio::channel_table> channels;
  std::optional<textio::failure> stop;
  try {
    const command_line command = parse_command_line(args);
    if (command.what == command_line::action::help) {
      textio::write_standard_output(out_fd, usage_text());
    } else if (command.what == command_line::action::version) {
      textio::write_standard_output(out_fd, version_text());
    } else {
      // The limits file is named from where the command was given, and refused before any
      // data file is read.
      check_options options;
      options.strict = command.strict;
      options.format = command.jsonl ? check_format::jsonl : check_format::text;
      if (!command.limits.empty()) read_limits(command.limits, options.limits);
      for (const std::string_view directory : command.directories) enter_directory(directory);
      channels.emplace(out_fd);
      if (command.what == command_line::action::check) {
        status = check_network(*channels, out_fd, err_fd, options);
      } else {
        run(*channels, writer);
      }
    }
  } catch (textio::failure& failed) {
    stop = std::move(failed);
  } catch (const std::bad_alloc&) {
    stop = textio::memory_failure(textio::message_id::memory_allocation_failed);
  } catch (const std::exception& fault) {
    stop = textio::internal_failure(fault.what());
  }
  if (stop) {
    status = stop->status;
    report = std::move(stop->lines);
    if (stop->context) report.push_back(context_line(*stop->context));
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
