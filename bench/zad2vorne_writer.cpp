// SPDX-License-Identifier: Apache-2.0
// zad2vorne_writer thread|inline [ARGS...]
//
// zad2vorne with its writer thread chosen instead of decided from the CPUs the process may use:
// `thread` starts it whenever it can (also on one CPU), `inline` never. The benchmark times both
// beside the shipped program, pinned to one CPU and beside a busy process.
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <span>

#include "convert/program.h"

int main(int argc, char** argv) {
  const std::span<const char* const> all(argv, static_cast<std::size_t>(argc));
  if (all.size() < 2 ||
      (std::strcmp(all[1], "thread") != 0 && std::strcmp(all[1], "inline") != 0)) {
    std::fputs("usage: zad2vorne_writer thread|inline [ARGS...]\n", stderr);
    return 2;
  }
  const auto writer = std::strcmp(all[1], "thread") == 0 ? textio::writer_thread::always
                                                         : textio::writer_thread::never;
  return convert::run_program(1, 2, all.subspan(2), writer);
}
