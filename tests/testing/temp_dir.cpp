// SPDX-License-Identifier: Apache-2.0
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "platform/files.h"

namespace testing_support {

// Gives a test a private current directory and helpers that resolve relative names against it. The
// constructor saves the old directory before it changes anything, tries up to 100 random names and
// enters the first it could create. The destructor undoes this in reverse. A failed read or write
// marks the test as failed without ending it.
scoped_temp_dir::scoped_temp_dir() : previous_(std::filesystem::current_path().string()) {
  // A name nobody holds: create_directory is false for one that exists.
  std::random_device seed;
  std::mt19937_64 names(seed());
  for (int attempt = 0; path_.empty(); ++attempt) {
    if (attempt == 100) throw std::runtime_error("no fresh temporary directory");
    const std::filesystem::path candidate =
        std::filesystem::temp_directory_path() / ("zad2vorne-" + std::to_string(names()));
    if (std::filesystem::create_directory(candidate)) path_ = candidate.string();
  }
  std::filesystem::current_path(path_);
}

scoped_temp_dir::~scoped_temp_dir() {
  std::error_code ignored;
  // Leave before removing: some systems refuse to delete a current directory. The error codes keep
  // the destructor from throwing.
  std::filesystem::current_path(previous_, ignored);
  std::filesystem::remove_all(path_, ignored);
}

void write_file(const std::string& name, std::string_view bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) ADD_FAILURE() << "cannot write " << name;
}

std::string read_file(const std::filesystem::path& name) {
  // The platform layer takes names in UTF-8.
  const std::u8string utf8 = name.u8string();
  std::string bytes;
  // Reads at most 2^32 bytes; any non-zero result yields an empty string.
  if (platform::read_whole_file(std::string(utf8.begin(), utf8.end()), bytes,
                                std::size_t{1} << 32) != 0) {
    ADD_FAILURE() << "cannot read " << name.string();
    return {};
  }
  return bytes;
}

bool file_exists(const std::string& name) { return std::filesystem::exists(name); }

}  // namespace testing_support
