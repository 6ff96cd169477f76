// SPDX-License-Identifier: Apache-2.0
#pragma once

// The files of a test: a fresh temporary directory made current for the test's life, and whole
// files written, read and looked for in it.

#include <filesystem>
#include <string>
#include <string_view>

namespace testing_support {

/// Whether a test can make symbolic links: not on Windows, where this compiler's
/// std::filesystem cannot make them (and the program does not look into them).
#if defined(_WIN32)
inline constexpr bool symbolic_links = false;
#else
inline constexpr bool symbolic_links = true;
#endif

/// Creates a fresh directory under the system's temporary directory, makes it the current
/// directory, and on destruction returns to the previous one and removes it with its contents.
class scoped_temp_dir {
 public:
  scoped_temp_dir();
  ~scoped_temp_dir();
  scoped_temp_dir(const scoped_temp_dir&) = delete;
  scoped_temp_dir& operator=(const scoped_temp_dir&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string previous_;
};

/// Writes `bytes` to the file `name`, replacing it.
void write_file(const std::string& name, std::string_view bytes);

/// The whole content of the file `name`; fails the test when it cannot be read.
std::string read_file(const std::filesystem::path& name);

/// True when `name` exists.
bool file_exists(const std::string& name);

}  // namespace testing_support
