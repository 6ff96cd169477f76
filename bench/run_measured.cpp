// run_measured [--one-thread] RESULT_FILE PROGRAM [ARGS...]
//
// Runs PROGRAM with the helper's working directory and standard streams, waits for it, and writes
// "<exit status> <wall seconds> <peak resident KiB>" into RESULT_FILE (exit status 128 + n for a
// child killed by signal n). With --one-thread the child gets a 1 GiB stack limit within 256 MiB
// of address space: no thread's stack (the stack limit's size) can be mapped, so a program that
// starts a thread when it can runs on its own one.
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
  const bool one_thread = argc > 1 && std::strcmp(argv[1], "--one-thread") == 0;
  if (one_thread) {
    --argc;
    ++argv;
  }
  if (argc < 3) {
    std::fputs("usage: run_measured [--one-thread] RESULT_FILE PROGRAM [ARGS...]\n", stderr);
    return 2;
  }
  const double start = now_seconds();
  const pid_t child = fork();
  if (child < 0) {
    std::fprintf(stderr, "run_measured: fork: %s\n", std::strerror(errno));
    return 2;
  }
  if (child == 0) {
    const rlimit stack{rlim_t{1} << 30, rlim_t{1} << 30};
    const rlimit memory{rlim_t{256} << 20, rlim_t{256} << 20};
    if (one_thread && (setrlimit(RLIMIT_STACK, &stack) != 0 || setrlimit(RLIMIT_AS, &memory) != 0)) {
      std::fprintf(stderr, "run_measured: setrlimit: %s\n", std::strerror(errno));
      _exit(127);
    }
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
  std::fprintf(out, "%d %.6f %ld\n", code, seconds, usage.ru_maxrss);
  if (std::fclose(out) != 0) {
    std::fprintf(stderr, "run_measured: cannot write %s: %s\n", argv[1], std::strerror(errno));
    return 2;
  }
  return 0;
}
