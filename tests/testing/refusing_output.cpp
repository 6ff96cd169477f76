// SPDX-License-Identifier: Apache-2.0
#include "testing/refusing_output.h"

#include <string>

#include "platform/files.h"

namespace testing_support {

// Yields a descriptor for the caller to close: on Windows the write end of a pipe whose read end
// is already closed, elsewhere `refusing_name` opened for writing.
int open_refusing_output() {
#if defined(_WIN32)
  int read_end = -1;
  int write_end = -1;
  if (const int error_number = platform::open_pipe(read_end, write_end)) return -error_number;
  static_cast<void>(platform::close(read_end));
  return write_end;
#else
  return platform::open_for_writing(std::string(refusing_name));
#endif
}

}  // namespace testing_support
