// SPDX-License-Identifier: Apache-2.0
// run_measured RESULT_FILE PROGRAM [ARGS...]
//
// Runs PROGRAM with the helper's working directory and standard streams, waits for it, and writes
// "<exit status> <wall seconds> <peak resident KiB> <CPU seconds>" into RESULT_FILE (exit status
// 128 + n for a child killed by signal n; CPU seconds are user and system time of all its threads).
//
// Why a helper instead of wait4 from the benchmark script: Linux folds the resident size a process
// had before exec into its ru_maxrss, and a child forked from Python starts with the interpreter's
// 10-20 MiB. Forked from this small program, the child's figure carries a baseline of about 1 MiB
// (what /usr/bin/time shows for /bin/true), so a converter's few MiB of fixed buffers stay visible.
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

double now_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: run_measured RESULT_FILE PROGRAM [ARGS...]\n", stderr);
    return 2;
  }
  const double start = now_seconds();
  const pid_t child = fork();
  if (child < 0) {
    std::fprintf(stderr, "run_measured: fork: %s\n", std::strerror(errno));
    return 2;
  }
  if (child == 0) {
    execv(argv[2], argv + 2);
    std::fprintf(stderr, "run_measured: cannot run %s: %s\n", argv[2], std::strerror(errno));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  while (wait4(child, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      std::fprintf(stderr, "run_measured: wait4: %s\n", std::strerror(errno));
      return 2;
    }
  }
  const double seconds = now_seconds() - start;
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);

  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) {
    std::fprintf(stderr, "run_measured: cannot create %s: %s\n", argv[1], std::strerror(errno));
    return 2;
  }
  const auto cpu = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
  };
  std::fprintf(out, "%d %.6f %ld %.6f\n", code, seconds, usage.ru_maxrss,
               cpu(usage.ru_utime) + cpu(usage.ru_stime));
  if (std::fclose(out) != 0) {
    std::fprintf(stderr, "run_measured: cannot write %s: %s\n", argv[1], std::strerror(errno));
    return 2;
  }
  return 0;
}
