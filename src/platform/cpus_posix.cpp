// SPDX-License-Identifier: Apache-2.0
// The CPUs of the process on POSIX systems: on Linux the affinity mask and the control groups'
// CPU quota; the CPU times from the POSIX clocks.
#include "platform/cpus.h"

#include <time.h>

#include <optional>
#include <string>
#include <thread>

#if defined(__linux__)
#include <sched.h>

#include "platform/cpu_limits.h"
#include "platform/files.h"
#endif

namespace platform {
namespace {

#if defined(__linux__)
/// The contents of a small system file, empty when it cannot be read.
std::string read_small_file(const std::string& path) {
  std::string text;
  if (read_whole_file(path, text, std::size_t{16} << 20) != 0) text.clear();
  return text;
}

/// The CPUs of the affinity mask; nullopt when the system does not say.
std::optional<int> affinity_cpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return {};
  return CPU_COUNT(&set);
}

/// The whole CPUs of the tightest CPU quota of the process's control groups; nullopt for none.
std::optional<int> quota_cpus() {
  std::optional<int> least;
  for (const cpu_limits::quota_place& place : cpu_limits::quota_places(
           read_small_file("/proc/self/mountinfo"), read_small_file("/proc/self/cgroup"))) {
    const std::optional<int> cpus =
        place.unified
            ? cpu_limits::cpus_of_cpu_max(read_small_file(place.directory + "/cpu.max"))
            : cpu_limits::cpus_of_cfs(read_small_file(place.directory + "/cpu.cfs_quota_us"),
                                      read_small_file(place.directory + "/cpu.cfs_period_us"));
    if (cpus && (!least || *cpus < *least)) least = cpus;
  }
  return least;
}
#endif

std::int64_t nanoseconds_of(clockid_t clock) noexcept {
  timespec t{};
  if (::clock_gettime(clock, &t) != 0) return 0;
  return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

}  // namespace

int usable_cpus() noexcept {
  int cpus = static_cast<int>(std::thread::hardware_concurrency());
  try {
#if defined(__linux__)
    if (const std::optional<int> allowed = affinity_cpus()) cpus = *allowed;
    if (const std::optional<int> quota = quota_cpus(); quota && *quota < cpus) cpus = *quota;
#endif
  } catch (...) {
    // Only memory for the file texts can fail: the count stands as far as it got.
  }
  return cpus < 1 ? 1 : cpus;
}

std::int64_t process_cpu_nanoseconds() noexcept { return nanoseconds_of(CLOCK_PROCESS_CPUTIME_ID); }

std::int64_t thread_cpu_nanoseconds() noexcept { return nanoseconds_of(CLOCK_THREAD_CPUTIME_ID); }

}  // namespace platform
