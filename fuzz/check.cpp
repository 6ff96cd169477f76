// SPDX-License-Identifier: Apache-2.0
// Check mode against the conversion on the same directory, made from the input as fuzz_run makes
// it: the check, in text (its warnings off) and in JSON Lines, then the conversion. The check must
// stop the network exactly where the conversion stops (status 2 for both, or for neither), and its
// first problem must be the conversion's report: the same message, the same file, line and text.
// The two formats must give the same status, and the JSON Lines must be whole objects, one a line,
// in valid UTF-8, beginning with the check record and ending with the summary.
//
// Input: parts divided by the byte 0x1e: the station list, then the data files d0, d1 and d2.

#include <unistd.h>

#include <string>
#include <vector>

#include "convert/program.h"
#include "fuzz_network.h"
#include "fuzz_support.h"

namespace {

/// A limits file that switches every test off.
constexpr std::string_view quiet_limits =
    "hs range off\nhs spike off\nhs rate off\nhs flat off\n"
    "tm range off\ntm spike off\ntm rate off\ntm flat off\n"
    "dir range off\ndir spike off\ndir rate off\ndir flat off\n"
    "tp range off\ntp spike off\ntp rate off\ntp flat off\n"
    "watlev range off\nwatlev spike off\nwatlev rate off\nwatlev flat off\n"
    "time range off\ntime gap off\ntime order off\n";

struct outcome {
  int status = 0;
  std::string out;
  std::string err;
};

outcome run(std::vector<const char*> args) {
  const int out = ::memfd_create("stdout", MFD_CLOEXEC);
  const int err = ::memfd_create("stderr", MFD_CLOEXEC);
  fuzz::check(out >= 0 && err >= 0, "cannot make the output streams");
  outcome o;
  o.status = convert::run_program(out, err, args);
  o.out = fuzz::read_all(out);
  o.err = fuzz::read_all(err);
  ::close(out);
  ::close(err);
  return o;
}

/// Whether `text` is valid UTF-8.
bool valid_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    std::size_t length = b < 0x80         ? 1
                         : (b >> 5) == 6  ? 2
                         : (b >> 4) == 14 ? 3
                         : (b >> 3) == 30 ? 4
                                          : 0;
    if (length == 0 || i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) >> 6) != 2) return false;
    }
    i += length;
  }
  return true;
}

/// The first line of `text`, without its LF.
std::string_view first_line(std::string_view text) { return text.substr(0, text.find('\n')); }

/// Checks that the check's first problem, the line `problem`, is the conversion's report `err`.
void check_first_problem(std::string_view problem, std::string_view err) {
  const std::vector<std::string_view> lines = fuzz::split(err.substr(0, err.size() - 1), "\n");
  if (lines.size() < 2) return;  // a report of no statement: its message alone
  constexpr std::string_view prefix = "Error: ";
  fuzz::check(lines[1].substr(0, prefix.size()) == prefix, "a report without its message line");
  const std::string_view message = lines[1].substr(prefix.size());
  if (lines.size() == 2) {
    const std::string tail = ": " + std::string(message);
    fuzz::check(
        problem.size() >= tail.size() && problem.substr(problem.size() - tail.size()) == tail,
        "the check's first problem is not the conversion's message");
    return;
  }
  // "zad2vorne: FILE:N: TEXT" against "zad2vorne: FILE:N: MESSAGE: TEXT": the message goes in
  // after one of the separators (a file name may hold ": " too).
  const std::string_view context = lines[2];
  for (std::size_t at = context.find(": ", 11); at != std::string_view::npos;
       at = context.find(": ", at + 1)) {
    const std::string expected = std::string(context.substr(0, at)) + ": " + std::string(message) +
                                 std::string(context.substr(at));
    if (expected == problem) return;
  }
  fuzz::check(false, "the check's first problem is not the conversion's report");
}

/// Checks the JSON Lines of a check that ended with `status`.
void check_records(std::string_view out, int status) {
  fuzz::check(valid_utf8(out), "JSON Lines that are not UTF-8");
  fuzz::check(!out.empty() && out.back() == '\n', "JSON Lines that do not end in LF");
  const std::vector<std::string_view> lines = fuzz::split(out.substr(0, out.size() - 1), "\n");
  fuzz::check(lines.size() >= 2, "JSON Lines without the check and the summary");
  for (const std::string_view line : lines) {
    fuzz::check(line.substr(0, 9) == "{\"type\":\"" && line.back() == '}',
                "a JSON line that is not one object");
    for (const char c : line) {
      fuzz::check(static_cast<unsigned char>(c) >= 0x20, "a control byte in a JSON line");
    }
  }
  fuzz::check(lines.front().substr(0, 16) == "{\"type\":\"check\",", "no check record first");
  const std::string end = ",\"status\":" + std::to_string(status) + "}";
  fuzz::check(lines.back().substr(0, 18) == "{\"type\":\"summary\"," &&
                  lines.back().size() > end.size() &&
                  lines.back().substr(lines.back().size() - end.size()) == end,
              "no summary with the status last");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string_view> parts = fuzz::network_parts(data, size);
  if (parts.empty()) return -1;
  const std::string path = fuzz::enter_network_directory(parts);
  // The check first: it writes no file, so the conversion then finds the directory as it was.
  // In text its warnings are off, so that its first line is its first problem.
  fuzz::write_file("off.limits", quiet_limits);
  const outcome text = run({"--check", "--limits", "off.limits"});
  const outcome jsonl = run({"--check", "--format=jsonl"});
  const outcome conversion = run({});
  fuzz::remove_network_directory(path);

  if (text.status == 1 || jsonl.status == 1 || conversion.status == 1) return 0;  // memory
  fuzz::check(text.status == jsonl.status, "the two formats give different statuses");
  fuzz::check(jsonl.err.empty(), "a check in JSON Lines wrote to standard error");
  check_records(jsonl.out, jsonl.status);
  fuzz::check(text.status == 0 || text.status == 2, "a check status other than 0, 1 and 2");
  if (conversion.status == 0) {
    fuzz::check(text.status == 0, "the check stops where the conversion goes on");
    return 0;
  }
  fuzz::check(text.status == 2, "the check goes on where the conversion stops");
  fuzz::check(!text.err.empty(), "a check that stops without a problem shown");
  check_first_problem(first_line(text.err), conversion.err);
  return 0;
}
