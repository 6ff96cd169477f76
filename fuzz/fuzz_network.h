// SPDX-License-Identifier: Apache-2.0
// What the whole-program fuzz targets (run and check) share: an input split into a station list
// and up to three data files, the inputs not worth running, and the scratch directory that holds
// the network while the program runs in it.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "textio/free_form_reader.h"
#include "textio/record_input.h"

namespace fuzz {

/// The pieces of `text` between the separators `end`: one more than there are separators.
inline std::vector<std::string_view> split(std::string_view text, std::string_view end) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find(end, start)) != std::string_view::npos;) {
    parts.push_back(text.substr(start, at - start));
    start = at + end.size();
  }
  parts.push_back(text.substr(start));
  return parts;
}

/// True when a slash could lead outside the directory: a path component after it.
inline bool names_a_path(std::string_view list) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i] != '/') continue;
    std::size_t j = i + 1;
    while (j < list.size() && (list[j] == '\r' || list[j] == '\n')) ++j;
    if (j < list.size() && list[j] != ' ' && list[j] != '\t' && list[j] != ',' && list[j] != ';') {
      return true;
    }
  }
  return false;
}

/// The station count as the run will read it; 0 when it cannot be read.
inline std::int32_t station_count(std::string_view list) {
  const int fd = memory_file(list);
  if (fd < 0) return 0;
  textio::record_input in(fd);
  std::int32_t count = 0;
  const textio::list_item item[] = {count};
  const bool read = static_cast<bool>(textio::read_list(in, item));
  ::close(fd);
  return read ? count : 0;
}

/// The parts of a network input, divided by the byte 0x1e: the station list, then the data files
/// d0, d1 and d2. None (an empty vector) for an input not run: one larger than 8 KiB, a list
/// that could name a file outside the directory, or one that asks for more stations than a small
/// run holds but not so many that no memory is asked for.
inline std::vector<std::string_view> network_parts(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t max_input = 8192;
  constexpr char part_separator = '\x1e';
  constexpr std::int32_t max_stations = 10000;
  // From here on the first column's size overflows, and nothing is allocated.
  constexpr std::int32_t first_overflowing_count = 268435456;
  if (size > max_input) return {};
  std::vector<std::string_view> parts = split(as_text(data, size), {&part_separator, 1});
  const std::string_view list = parts[0];
  if (names_a_path(list)) return {};
  const std::int32_t count = station_count(list);
  if (count > max_stations && count < first_overflowing_count) return {};
  return parts;
}

/// Writes the file `name` of the current directory with `bytes`.
inline void write_file(const char* name, std::string_view bytes) {
  const int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  check(fd >= 0, "cannot create an input file");
  check(::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()),
        "cannot write an input file");
  ::close(fd);
}

/// The directory the process started in, opened once.
inline int home_directory() {
  static const int home = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return home;
}

/// Makes a fresh directory below TMPDIR (or /tmp), enters it and writes the network of `parts`
/// there: ZAD_Stations_v1.txt, then d0, d1 and d2; returns the directory's path.
inline std::string enter_network_directory(const std::vector<std::string_view>& parts) {
  static_cast<void>(home_directory());  // before leaving it
  const char* tmp = std::getenv("TMPDIR");
  std::string path =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/zad2vorne-fuzz-XXXXXX";
  check(::mkdtemp(path.data()) != nullptr, "cannot make the run's directory");
  check(::chdir(path.c_str()) == 0, "cannot enter the run's directory");
  write_file("ZAD_Stations_v1.txt", parts[0]);
  for (std::size_t i = 1; i < parts.size() && i <= 3; ++i) {
    const std::string name = "d" + std::to_string(i - 1);
    write_file(name.c_str(), parts[i]);
  }
  return path;
}

/// Removes every file of the current directory, then the directory `path`, and returns to the
/// directory the process started in.
inline void remove_network_directory(const std::string& path) {
  if (DIR* dir = ::opendir(".")) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") ::unlink(entry->d_name);
    }
    ::closedir(dir);
  }
  check(::fchdir(home_directory()) == 0, "cannot return to the starting directory");
  check(::rmdir(path.c_str()) == 0, "cannot remove the run's directory");
}

}  // namespace fuzz
