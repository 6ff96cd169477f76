// SPDX-License-Identifier: Apache-2.0
// The CPUs of the process on Windows: its affinity mask, capped by a job object's CPU rate, and
// the CPU times the system keeps in 100-nanosecond units (moving in its clock's ticks).
#include "platform/cpus.h"

#include <windows.h>

#include <bit>
#include <cstdint>
#include <thread>

namespace platform {
namespace {

/// A FILETIME of a duration, in nanoseconds.
std::int64_t nanoseconds_of(const FILETIME& t) noexcept {
  return static_cast<std::int64_t>((std::uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime) * 100;
}

}  // namespace

int usable_cpus() noexcept {
  int cpus = static_cast<int>(std::thread::hardware_concurrency());
  DWORD_PTR process_mask = 0;
  DWORD_PTR system_mask = 0;
  if (::GetProcessAffinityMask(::GetCurrentProcess(), &process_mask, &system_mask) &&
      process_mask != 0) {
    cpus = std::popcount(static_cast<std::uint64_t>(process_mask));
    // A job's hard cap on CPU time, in hundredths of a percent of all the system's CPUs.
    JOBOBJECT_CPU_RATE_CONTROL_INFORMATION rate{};
    constexpr DWORD hard_cap =
        JOB_OBJECT_CPU_RATE_CONTROL_ENABLE | JOB_OBJECT_CPU_RATE_CONTROL_HARD_CAP;
    if (::QueryInformationJobObject(nullptr, JobObjectCpuRateControlInformation, &rate, sizeof rate,
                                    nullptr) &&
        (rate.ControlFlags & hard_cap) == hard_cap &&
        (rate.ControlFlags & JOB_OBJECT_CPU_RATE_CONTROL_WEIGHT_BASED) == 0) {
      const auto all =
          static_cast<std::uint64_t>(std::popcount(static_cast<std::uint64_t>(system_mask)));
      const auto allowed = static_cast<int>(std::uint64_t{rate.CpuRate} * all / 10000);
      if (allowed < cpus) cpus = allowed;
    }
  }
  return cpus < 1 ? 1 : cpus;
}

std::int64_t process_cpu_nanoseconds() noexcept {
  FILETIME created{}, ended{}, kernel{}, user{};
  if (!::GetProcessTimes(::GetCurrentProcess(), &created, &ended, &kernel, &user)) return 0;
  return nanoseconds_of(kernel) + nanoseconds_of(user);
}

std::int64_t thread_cpu_nanoseconds() noexcept {
  FILETIME created{}, ended{}, kernel{}, user{};
  if (!::GetThreadTimes(::GetCurrentThread(), &created, &ended, &kernel, &user)) return 0;
  return nanoseconds_of(kernel) + nanoseconds_of(user);
}

}  // namespace platform
