// SPDX-License-Identifier: Apache-2.0
#pragma once

// An output for a test's channel table to write its standard output to, opened through the
// platform layer: the null device by default, or a named device (/dev/full on Linux, to be
// refused). The table leaves its standard output open: declared before the table, this closes
// it after the table is gone.

#include <string>

#include "platform/files.h"

namespace testing_support {

class device_output {
 public:
  /// The null device (/dev/null, NUL): takes everything, keeps nothing.
  device_output() : fd(platform::open_null_device()) {}
  /// The device or file `path`, opened for writing.
  explicit device_output(const std::string& path) : fd(platform::open_for_writing(path)) {}
  ~device_output() {
    if (fd >= 0) static_cast<void>(platform::close(fd));
  }
  device_output(const device_output&) = delete;
  device_output& operator=(const device_output&) = delete;

  const int fd;
};

}  // namespace testing_support
