#pragma once

#include <cstddef>
#include <string>

namespace testing_support {

/// What a run of the conversion left on standard output, standard error and as exit status.
struct run_outcome {
  int status = -1;
  std::string out;
  std::string err;
};

/// Runs the conversion in-process in the current directory, capturing both output streams.
run_outcome convert_here();

/// Runs the zad2vorne executable in the current directory with standard output and standard
/// error connected to `out_path` and `err_path` (the same path shares one file), its address
/// space limited to `memory_limit` bytes when that is not 0.
run_outcome run_binary(const std::string& out_path, const std::string& err_path,
                       std::size_t memory_limit = 0);

/// `lines` joined, each followed by CR LF, as records are written.
std::string records(std::initializer_list<std::string_view> lines);

}  // namespace testing_support
