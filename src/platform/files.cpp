// SPDX-License-Identifier: Apache-2.0
// The parts of files.h that every system shares, built on its calls.
#include "platform/files.h"

#include <cerrno>
#include <string>

namespace platform {

int read_whole_file(const std::string& name, std::string& text, std::size_t limit) {
  text.clear();
  const int fd = open_for_reading(name);
  if (fd < 0) return -fd;
  char block[4096];
  for (;;) {
    const std::ptrdiff_t got = read(fd, block, sizeof block);
    if (got <= 0 || text.size() + static_cast<std::size_t>(got) > limit) {
      static_cast<void>(close(fd));
      if (got < 0) return static_cast<int>(-got);
      if (got == 0) return 0;
      text.append(block, limit - text.size());
      return EFBIG;
    }
    text.append(block, static_cast<std::size_t>(got));
  }
}

}  // namespace platform
