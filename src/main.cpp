// SPDX-License-Identifier: Apache-2.0
#include <cstddef>
#include <span>

#include "convert/program.h"

int main(int argc, char** argv) {
  // argv[0] is the program's name, when there is one at all.
  const std::span<const char* const> all(argv, static_cast<std::size_t>(argc));
  return convert::run_program(1, 2, all.subspan(all.empty() ? 0 : 1));
}
