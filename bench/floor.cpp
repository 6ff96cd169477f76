// SPDX-License-Identifier: Apache-2.0
// floor_copy: the cost below which no converter of a station network can go.
//
// Run in a network directory, it reads every byte of the input zad2vorne reads (the station list
// and each station's data file, in list order) and writes as many bytes as zad2vorne's five series
// files hold into five files of its own, in 1 MiB blocks, without parsing or formatting any value.
// The whole-program benchmark times it beside zad2vorne on the same network; their ratio is the
// price of the conversion itself.
//
// Output volume per series file: the three header lines, one station line per station, and one
// 56-character record + CR LF (58 bytes) per data line. The station line's length is that of two
// reals written in fixed form, 26 characters wide each; the header lines are exact.
//
// The data lines per station come from the manifest the network generator writes beside the
// network (network_manifest.txt), with each data file's name and size: the floor then reads the
// input bytes and writes the output bytes and does nothing else, not even look for line ends.
// Without a manifest (a network from elsewhere) it takes the names from the station list and counts
// the data lines as it reads, the way zad2vorne finds them: the lines after a file's first line, up
// to the end of the file or the first line that starts with a blank (an empty line included). That
// scan is work beyond the floor, so the benchmark always runs on a network with a manifest.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t block_size = std::size_t{1} << 20;
constexpr std::uint64_t record_bytes = 58;

struct floor_error {
  std::string text;
};

std::string error_text(std::string_view action, std::string_view path) {
  return std::string(action) + " " + std::string(path) + ": " + std::strerror(errno);
}

int open_input(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw floor_error{error_text("cannot open", path)};
  return fd;
}

std::size_t read_some(int fd, char* buf, std::size_t size, const std::string& path) {
  for (;;) {
    const ssize_t n = ::read(fd, buf, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) throw floor_error{error_text("cannot read", path)};
  }
}

void close_checked(int fd, const std::string& path) {
  if (::close(fd) != 0) throw floor_error{error_text("cannot close", path)};
}

// One output file: a byte count owed, paid in whole blocks from a shared pattern block as soon as a
// block is due, so the writes interleave over the five files as zad2vorne's do.
class sink {
 public:
  explicit sink(std::string path) : path_(std::move(path)) {
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) throw floor_error{error_text("cannot create", path_)};
  }

  void owe(std::uint64_t bytes, const char* pattern) {
    owed_ += bytes;
    while (owed_ >= block_size) {
      write_all(pattern, block_size);
      owed_ -= block_size;
    }
  }

  void finish(const char* pattern) {
    write_all(pattern, static_cast<std::size_t>(owed_));
    owed_ = 0;
    const int fd = fd_;
    fd_ = -1;
    close_checked(fd, path_);
  }

 private:
  void write_all(const char* p, std::size_t left) {
    while (left > 0) {
      const ssize_t n = ::write(fd_, p, left);
      if (n < 0) {
        if (errno == EINTR) continue;
        throw floor_error{error_text("cannot write", path_)};
      }
      p += n;
      left -= static_cast<std::size_t>(n);
    }
  }

  std::string path_;
  std::uint64_t owed_ = 0;
  int fd_ = -1;
};

struct station {
  std::string stnid;
  std::string filename;
  std::uint64_t data_lines = 0;  // from the manifest
  std::uint64_t file_bytes = 0;  // from the manifest
};

bool is_separator(char c) { return c == ' ' || c == '\t' || c == ','; }

// One value of a free-form record: a quoted text (quotes removed) or a run up to a separator.
std::string_view next_value(std::string_view line, std::size_t& pos) {
  while (pos < line.size() && is_separator(line[pos])) ++pos;
  if (pos >= line.size()) return {};
  const char quote = line[pos];
  if (quote == '\'' || quote == '"') {
    const std::size_t start = pos + 1;
    const std::size_t end = line.find(quote, start);
    const std::size_t stop = end == std::string_view::npos ? line.size() : end;
    pos = stop == line.size() ? stop : stop + 1;
    return line.substr(start, stop - start);
  }
  const std::size_t start = pos;
  while (pos < line.size() && !is_separator(line[pos])) ++pos;
  return line.substr(start, pos - start);
}

std::string_view trim_cr(std::string_view line) {
  return !line.empty() && line.back() == '\r' ? line.substr(0, line.size() - 1) : line;
}

// The station list is small (a line per station): read whole, then split minimally. Each record
// is taken to stand on one line, as every list the generator writes does.
const std::string station_list_path = "ZAD_Stations_v1.txt";
const std::string manifest_path = "network_manifest.txt";

std::string read_whole(const std::string& path, char* buf) {
  const int fd = open_input(path);
  std::string text;
  for (std::size_t n; (n = read_some(fd, buf, block_size, path)) != 0;) text.append(buf, n);
  close_checked(fd, path);
  return text;
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t lf = text.find('\n', pos);
    const std::size_t end = lf == std::string_view::npos ? text.size() : lf;
    lines.push_back(trim_cr(text.substr(pos, end - pos)));
    pos = end + 1;
  }
  return lines;
}

// A decimal count at the start of `text`, advancing `pos` past it and one following blank.
std::uint64_t take_count(std::string_view text, std::size_t& pos, std::string_view what) {
  const std::size_t start = pos;
  std::uint64_t v = 0;
  for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
    if (v > (UINT64_MAX - 9) / 10) throw floor_error{std::string(what) + " too large"};
    v = v * 10 + static_cast<std::uint64_t>(text[pos] - '0');
  }
  if (pos == start) throw floor_error{"manifest: " + std::string(what) + " missing"};
  if (pos < text.size() && text[pos] == ' ') ++pos;
  return v;
}

// The stations as the network generator's manifest describes them (see generate_network.cpp).
std::vector<station> read_manifest(char* buf) {
  const std::string text = read_whole(manifest_path, buf);
  const std::vector<std::string_view> lines = split_lines(text);
  if (lines.size() < 2) throw floor_error{"manifest ends early"};
  std::size_t pos = 0;
  const std::uint64_t count = take_count(lines[1], pos, "station count");
  if (count > lines.size() - 2) throw floor_error{"manifest ends early"};
  std::vector<station> stations(static_cast<std::size_t>(count));
  for (std::size_t i = 0; i < stations.size(); ++i) {
    const std::string_view line = lines[i + 2];
    pos = 0;
    station& s = stations[i];
    s.data_lines = take_count(line, pos, "data lines");
    s.file_bytes = take_count(line, pos, "file size");
    const std::size_t blank = line.find(' ', pos);
    if (blank == std::string_view::npos) throw floor_error{"manifest: file name missing"};
    s.stnid = line.substr(pos, blank - pos);
    s.filename = line.substr(blank + 1);
  }
  return stations;
}

// Reads the station list's bytes as zad2vorne does, looking at none of them.
void read_station_list_bytes(char* buf) {
  const int fd = open_input(station_list_path);
  while (read_some(fd, buf, block_size, station_list_path) != 0) {
  }
  close_checked(fd, station_list_path);
}

std::vector<station> read_station_list(char* buf) {
  const std::string text = read_whole(station_list_path, buf);
  const std::vector<std::string_view> lines = split_lines(text);
  if (lines.empty()) throw floor_error{"empty station list"};

  std::size_t pos = 0;
  const std::string_view count_text = next_value(lines[0], pos);
  long count = 0;
  for (const char c : count_text) {
    if (c < '0' || c > '9') break;
    count = count * 10 + (c - '0');
    if (count > 100'000'000) throw floor_error{"station count too large"};
  }
  std::vector<station> stations;
  for (long i = 0; i < count; ++i) {
    const std::size_t index = static_cast<std::size_t>(i) + 2;
    if (index >= lines.size()) throw floor_error{"station list ends early"};
    pos = 0;
    station s;
    s.stnid = next_value(lines[index], pos);
    s.filename = next_value(lines[index], pos);
    stations.push_back(std::move(s));
  }
  return stations;
}

// Reads a data file of known size in 1 MiB blocks and calls on_bytes(done, total) after each block
// with the bytes read so far; nothing looks at the bytes.
template <typename on_bytes_fn>
void read_data_file_bytes(const station& st, char* buf, on_bytes_fn on_bytes) {
  const int fd = open_input(st.filename);
  std::uint64_t done = 0;
  for (std::size_t n; (n = read_some(fd, buf, block_size, st.filename)) != 0;) {
    done += n;
    if (done > st.file_bytes) break;
    on_bytes(done);
  }
  close_checked(fd, st.filename);
  if (done != st.file_bytes) throw floor_error{st.filename + ": size differs from the manifest"};
}

// Reads a data file in 1 MiB blocks and calls on_lines(n) after each block with the data lines
// found in it; scanning for line ends is the only work done on the bytes.
template <typename on_lines_fn>
void count_data_file(const std::string& path, char* buf, on_lines_fn on_lines) {
  const int fd = open_input(path);
  bool at_line_start = true;
  bool ended = false;  // a blank-started line was seen: the bytes after it are read but not counted
  bool in_header = true;
  for (std::size_t n; (n = read_some(fd, buf, block_size, path)) != 0;) {
    std::uint64_t found = 0;
    std::size_t pos = 0;
    while (!ended && pos < n) {
      if (at_line_start) {
        at_line_start = false;
        if (in_header) {
          in_header = false;
        } else {
          const char c = buf[pos];
          if (c == ' ' || c == '\n' || c == '\r') {
            ended = true;
            break;
          }
          ++found;
        }
      }
      const void* lf = std::memchr(buf + pos, '\n', n - pos);
      if (lf == nullptr) break;
      pos = static_cast<std::size_t>(static_cast<const char*>(lf) - buf) + 1;
      at_line_start = true;
    }
    on_lines(found);
  }
  close_checked(fd, path);
}

struct series {
  std::string_view file;
  std::string_view title;
  std::string_view label;
};

constexpr series series_files[5] = {
    {"floor_hs.out", "% VORNE generic format - Wave Height", "hs (m)"},
    {"floor_dir.out", "% VORNE generic format - Wave Direction", "dir (degrees)"},
    {"floor_tm.out", "% VORNE generic format - Average Wave Period", "tp (s)"},
    {"floor_tp.out", "% VORNE generic format - Peak Wave Period", "tp (s)"},
    {"floor_watlev.out", "% VORNE generic format - Water Level", "watlev (m)"},
};

// Header bytes of one series file: a leading blank and CR LF around each of the three lines; the
// column line holds 30 characters of fixed items before the label, the source line 12.
std::uint64_t header_bytes(const series& s) {
  return (1 + s.title.size() + 2) + (1 + 30 + s.label.size() + 2) + 15;
}

void run() {
  // The block's content is irrelevant to the cost; record-shaped bytes keep the files readable.
  const auto input = std::make_unique<char[]>(block_size);
  const auto pattern = std::make_unique<char[]>(block_size);
  constexpr std::string_view record =
      "   2010      1     15     13      0      0        1.2500\r\n";
  for (std::size_t i = 0; i < block_size; ++i) pattern[i] = record[i % record.size()];

  const bool have_manifest = ::access(manifest_path.c_str(), F_OK) == 0;
  std::vector<station> stations;
  if (have_manifest) {
    stations = read_manifest(input.get());
    read_station_list_bytes(input.get());
  } else {
    stations = read_station_list(input.get());
  }

  std::vector<sink> sinks;
  sinks.reserve(5);
  for (const series& s : series_files) {
    sinks.emplace_back(std::string(s.file));
    sinks.back().owe(header_bytes(s), pattern.get());
  }
  for (const station& st : stations) {
    const std::uint64_t station_line = 1 + st.stnid.size() + 52 + 2;
    for (sink& out : sinks) out.owe(station_line, pattern.get());
    if (have_manifest) {
      // A station's records are owed in step with its input, as they would be converted.
      const std::uint64_t records = st.data_lines * record_bytes;
      std::uint64_t paid = 0;
      read_data_file_bytes(st, input.get(), [&](std::uint64_t done) {
        const double share = static_cast<double>(done) / static_cast<double>(st.file_bytes);
        const std::uint64_t due =
            std::min(records, static_cast<std::uint64_t>(static_cast<double>(records) * share));
        for (sink& out : sinks) out.owe(due - paid, pattern.get());
        paid = due;
      });
      for (sink& out : sinks) out.owe(records - paid, pattern.get());
    } else {
      count_data_file(st.filename, input.get(), [&](std::uint64_t lines) {
        for (sink& out : sinks) out.owe(lines * record_bytes, pattern.get());
      });
    }
  }
  for (sink& out : sinks) out.finish(pattern.get());
}

}  // namespace

int main() {
  try {
    run();
    return 0;
  } catch (const floor_error& e) {
    std::fprintf(stderr, "floor_copy: %s\n", e.text.c_str());
    return 2;
  }
}
