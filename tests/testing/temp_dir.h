// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>
#include <string_view>

namespace testing_support {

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
std::string read_file(const std::string& name);

/// True when `name` exists.
bool file_exists(const std::string& name);

}  // namespace testing_support
