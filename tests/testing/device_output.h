// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <fcntl.h>
#include <unistd.h>

namespace testing_support {

/// A device opened for writing, as the standard output of a channel table that must not write to
/// the test's own (/dev/null) or that must be refused (/dev/full). The table leaves its standard
/// output open: declared before the table, this closes it after the table is gone.
class device_output {
 public:
  explicit device_output(const char* path = "/dev/null")
      : fd(::open(path, O_WRONLY | O_CLOEXEC)) {}
  ~device_output() {
    if (fd >= 0) ::close(fd);
  }
  device_output(const device_output&) = delete;
  device_output& operator=(const device_output&) = delete;

  const int fd;
};

}  // namespace testing_support
