// SPDX-License-Identifier: Apache-2.0
// The whole run on a directory made from the input: a station list and up to three data files.
// The run must end with status 0 and nothing on standard error, or with one of the run's reports;
// the series files hold whole lines of the right shape, the same lines in all five.
//
// Input: parts divided by the byte 0x1e: the station list, then the data files d0, d1 and d2.
// Lists that ask for more stations than a small run holds (but not so many that no memory is
// asked for), or that could name a file outside the directory, are not run.

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <initializer_list>
#include <string>
#include <vector>

#include "convert/program.h"
#include "convert/statements.h"
#include "fuzz_network.h"
#include "fuzz_support.h"
#include "textio/free_form_reader.h"
#include "textio/record_input.h"

namespace {

// Console records are compared without their CR LF, so the leading blank here and in the progress
// text is part of what must match.
constexpr std::string_view prompt = " Enter the name of the ZAD station list";
constexpr std::string_view progress_start = " Processing station Id: ";

// What sets one series file apart: its name, the title ending its first header line and the label
// ending its second. The third header line is the same for all.
struct series {
  std::string_view file;
  std::string_view title;
  std::string_view label;
};

// The order matters to check_series: it compares entries 0 and 1 to tell station lines from record
// lines, and reads entry 1 as the direction file with its integer field. The names are literals,
// so their data() can go to open() as a C string.
constexpr std::array<series, 5> all_series = {{
    {"hs_ZAD_v1.VORNE", "Wave Height", "hs (m)"},
    {"dir_ZAD_v1.VORNE", "Wave Direction", "dir (degrees)"},
    {"tm_ZAD_v1.VORNE", "Average Wave Period", "tm (s)"},
    {"tp_ZAD_v1.VORNE", "Peak Wave Period", "tp (s)"},
    {"watlev_ZAD_v1.VORNE", "Water Level", "watlev (m)"},
}};

/// The texts joined.
std::string cat(std::initializer_list<std::string_view> texts) {
  std::string all;
  for (const std::string_view text : texts) all += text;
  return all;
}

/// Records of `text`, each ended by CR LF; false when the text does not end in one.
bool records_of(std::string_view text, std::vector<std::string_view>& lines) {
  if (text.empty()) return true;
  // An empty text is accepted above and leaves `lines` as it was; a lone LF or a text cut within
  // its last record is refused.
  if (text.size() < 2 || text.substr(text.size() - 2) != "\r\n") return false;
  // The closing CR LF is cut off first, since split would return an empty piece after it:
  // "a\r\nb\r\n" gives "a" and "b". The pieces are views into `text`, which must outlive them.
  lines = fuzz::split(text.substr(0, text.size() - 2), "\r\n");
  return true;
}

// False means the file could not be opened, which the caller counts as absent; `bytes` then keeps
// its value.
bool read_file(const char* name, std::string& bytes) {
  const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bytes = fuzz::read_all(fd);
  ::close(fd);
  return true;
}

std::string right_aligned(const std::string& text, std::size_t width) {
  // `text` must be no longer than `width`, because the subtraction is unsigned.
  return std::string(width - text.size(), ' ') + text;
}

/// The statement of a report's location line, with the channel suffix it must carry; 0 if none.
int check_location(std::string_view line) {
  constexpr std::string_view start = "At line ";
  if (line.substr(0, start.size()) != start) return 0;
  for (const textio::statement& at : convert::statements::all) {
    const int number = at.number;
    const std::string head = cat({start, std::to_string(number), " of file VORNE_ZAD_1"});
    if (line.substr(0, head.size()) != head) continue;
    const std::string_view rest = line.substr(head.size());
    const std::string unit = std::to_string(at.channel);
    if (at.channel == textio::no_channel) {
      fuzz::check(rest.empty(), "an in-memory read names a channel");
    } else if (number == 17 || number == 54 || (number >= 27 && number <= 47)) {
      // At these statements the quotes must be empty, while the reads below must show a name
      // between them.
      fuzz::check(rest == cat({" (unit = ", unit, ", file = '')"}),
                  "a failed open shows a wrong unit or a file name");
    } else {
      const std::string want = cat({" (unit = ", unit, ", file = '"});
      // The 2 counts the closing quote and parenthesis, so the size test demands at least one
      // character of file name.
      fuzz::check(rest.substr(0, want.size()) == want && rest.size() > want.size() + 2 &&
                      rest.substr(rest.size() - 2) == "')",
                  "a read shows a wrong unit or no file name");
      if (at.channel == convert::station_list_channel) {
        fuzz::check(rest == cat({want, "ZAD_Stations_v1.txt')"}),
                    "a station-list read shows another file");
      }
    }
    return number;
  }
  return 0;
}

/// The report on standard error for `status`; returns the statement, -1 for a report without one.
int check_report(int status, std::string_view err) {
  if (status == 0) {
    fuzz::check(err.empty(), "a finished run wrote to standard error");
    return 0;
  }
  fuzz::check(!err.empty() && err.back() == '\n', "a report that does not end in LF");
  // The last LF is dropped before the split, so the number of pieces is the number of report
  // lines.
  const std::vector<std::string_view> lines = fuzz::split(err.substr(0, err.size() - 1), "\n");
  if (status == 1) {
    fuzz::check(lines.size() == 2 && lines[0].substr(0, 24) == "Operating system error: " &&
                    (lines[1] == "Out of memory" || lines[1] == "Memory allocation failed"),
                "status 1 without the out-of-memory report");
    // This report has no location line, so there is no statement number to return; 0 is kept for a
    // finished run.
    return -1;
  }
  fuzz::check(status == 2, "an exit status other than 0, 1 and 2");
  if (lines.size() == 1) {
    fuzz::check(lines[0] ==
                    "Error: Attempt to allocate negative amount of memory. "
                    "Possible integer overflow",
                "a one-line report that is not the negative allocation");
    return -1;
  }
  const int statement = check_location(lines[0]);
  fuzz::check(statement != 0, "a location line that names no statement of the run");
  fuzz::check(lines.size() >= 2 && lines[1].substr(0, 7) == "Error: " && lines[1].size() > 7,
              "a bad message line");
  // A read that the content of a file stopped names the file and the line it stood on.
  const bool content =
      statement == 18 || statement == 19 || statement == 23 || statement == 55 || statement >= 64;
  // A refused write can carry the number of a content statement, yet it has no context line and so
  // must have two lines.
  const bool refused = lines[1].substr(0, 20) == "Error: Cannot write ";
  // Three lines are due for a content stop and two for everything else. The one exception is an
  // input/output error at a content statement up to 55, which may also come without the context
  // line.
  fuzz::check(lines.size() == (content && !refused ? 3u : 2u) ||
                  (content && lines.size() == 2 && statement <= 55 &&
                   lines[1] == "Error: Input/output error"),
              "a report with too many or too few lines");
  if (lines.size() == 3) {
    const std::string_view context = lines[2];
    // The search for a colon starts at 11, past the prefix "zad2vorne: ", so the prefix's own
    // colon does not count.
    fuzz::check(context.substr(0, 11) == "zad2vorne: " &&
                    context.find(':', 11) != std::string_view::npos &&
                    context.find_first_not_of(
                        " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`"
                        "abcdefghijklmnopqrstuvwxyz{|}~") == std::string_view::npos,
                "a context line that is not printable or names no file");
  }
  return statement;
}

/// A 25-character free-form real field.
bool real_field(std::string_view field) {
  // The width is tested apart because the list read below only shows that a real can be read from
  // the field, not how wide it is.
  if (field.size() != 25) return false;
  double value = 0;
  textio::record_input in(field);
  const textio::list_item item[] = {value};
  return static_cast<bool>(textio::read_list(in, item));
}

// Walks the five files in step by line index. `stnids` holds the names from the progress lines in
// console order, and each station line must use the next one.
void check_series(const std::array<std::string, 5>& files,
                  const std::vector<std::string_view>& stnids, bool finished) {
  std::array<std::vector<std::string_view>, 5> lines;
  for (std::size_t f = 0; f < 5; ++f) {
    fuzz::check(records_of(files[f], lines[f]), "a series file does not end in CR LF");
    fuzz::check(lines[f].size() >= 3, "a series file without its header lines");
    const series& s = all_series[f];
    fuzz::check(lines[f][0] == cat({" % VORNE generic format - ", s.title}) &&
                    lines[f][1] == cat({" % year month day hour min sec ", s.label}) &&
                    lines[f][2] == " ZAD UTC NAVD",
                "wrong header lines");
    // Equal counts let the loop below use one index, bounded by file 0, for all five files.
    fuzz::check(lines[f].size() == lines[0].size(), "series files with different line counts");
  }
  std::size_t stations = 0;
  for (std::size_t i = 3; i < lines[0].size(); ++i) {
    if (lines[0][i] == lines[1][i]) {  // a station line: the same in all five files
      for (std::size_t f = 2; f < 5; ++f) {
        fuzz::check(lines[f][i] == lines[0][i], "a station line differs between files");
      }
      fuzz::check(stations < stnids.size(), "a station line without its progress line");
      const std::string_view line = lines[0][i];
      const std::string_view stnid = stnids[stations++];
      // The shape is a blank, the name, a blank, 25 characters, a blank and 25 more, which makes
      // the name plus 53. A 5-character name gives 58, with the reals at 7 and 33 and the blank
      // between them at 32.
      fuzz::check(line.size() == stnid.size() + 53 &&
                      line.substr(0, stnid.size() + 2) == cat({" ", stnid, " "}),
                  "a station line of the wrong shape");
      fuzz::check(line[stnid.size() + 27] == ' ' && real_field(line.substr(stnid.size() + 2, 25)) &&
                      real_field(line.substr(stnid.size() + 28, 25)),
                  "a station line without its two reals");
      continue;
    }
    // Lines that differ between files 0 and 1 are record lines and belong to the station line
    // before them.
    fuzz::check(stations > 0, "a record line before the first station line");
    for (std::size_t f = 0; f < 5; ++f) {
      // The first 42 characters are the date and time shared by the five files, the last 14 the
      // file's own value. Minute and second are the two 7-character fields from 28 to 41.
      fuzz::check(lines[f][i].size() == 56, "a record line that is not 56 characters");
      fuzz::check(lines[f][i].substr(0, 42) == lines[0][i].substr(0, 42),
                  "record lines of one data line with different dates");
      fuzz::check(lines[f][i].substr(28, 14) == "      0      0", "minute and second not 0");
    }
    const std::string_view dir = lines[1][i].substr(42);
    fuzz::check(dir.find_first_not_of(" -0123456789") == std::string_view::npos,
                "a direction that is no I14 field");
  }
  // A run may stop after a progress line and before its station line, so one name may be left
  // over: three progress lines with two station lines pass, with one they fail.
  fuzz::check(stations + 1 >= stnids.size(), "progress lines of stations that left no lines");
  if (finished) fuzz::check(stations == stnids.size(), "a finished run missing station lines");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string_view> parts = fuzz::network_parts(data, size);
  // An accepted input has at least one part, so empty means rejected. An input of no bytes still
  // runs, with an empty station list.
  if (parts.empty()) return -1;
  const std::string path = fuzz::enter_network_directory(parts);
  // The streams are memory files, so they can be read back from the start after the run and add
  // nothing to the run's directory.
  const int out = ::memfd_create("stdout", MFD_CLOEXEC);
  const int err = ::memfd_create("stderr", MFD_CLOEXEC);
  fuzz::check(out >= 0 && err >= 0, "cannot make the output streams");
  const int status = convert::run_program(out, err);
  const std::string out_text = fuzz::read_all(out);
  const std::string err_text = fuzz::read_all(err);
  ::close(out);
  ::close(err);
  std::array<std::string, 5> files;
  int present = 0;
  // The series files must be read before the directory is removed, which deletes them. The checks
  // on their content come after the removal, so a violated property there leaves no directory
  // behind.
  for (std::size_t f = 0; f < 5; ++f) present += read_file(all_series[f].file.data(), files[f]);
  fuzz::remove_network_directory(path);

  const int statement = check_report(status, err_text);

  std::vector<std::string_view> console;
  fuzz::check(records_of(out_text, console), "standard output does not end in CR LF");
  fuzz::check(!console.empty() && console[0] == prompt, "no prompt line first");
  std::vector<std::string_view> stnids;
  // Record 0 is the prompt, so `k` is also the station's number, right-aligned in 11 characters:
  // station 7 shows ten blanks and a 7. What follows the head is the name, kept as a view into
  // `out_text`.
  for (std::size_t k = 1; k < console.size(); ++k) {
    const std::string_view line = console[k];
    const std::string head = cat({progress_start, " ", right_aligned(std::to_string(k), 11), " "});
    fuzz::check(line.substr(0, head.size()) == head, "a progress line out of order or shape");
    stnids.push_back(line.substr(head.size()));
  }

  if (status == 1) return 0;  // memory can run out anywhere
  // Status 1 has already returned, so -1 can only be the negative allocation report here.
  const bool before_series = statement == -1 || (statement >= 17 && statement <= 23);
  if (before_series) {
    fuzz::check(present == 0, "series files made by a run that stopped before them");
    fuzz::check(stnids.empty(), "progress lines before the series files");
  } else if (statement < 27 || statement > 47) {
    // A finished run, with statement 0, comes here too. A stop at 27 to 47 is a failed open, and
    // the series files are then not examined.
    fuzz::check(present == 5, "a series file is missing");
    check_series(files, stnids, status == 0);
  }
  return 0;
}
