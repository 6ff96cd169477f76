// SPDX-License-Identifier: Apache-2.0
#pragma once

// The CPUs of the process: how many it may use at once, and the CPU time it and the calling
// thread have used. One implementation per system (cpus_posix.cpp, cpus_windows.cpp), chosen by
// the build; on Linux the count reads the control groups' quota through cpu_limits.h. Times are
// in nanoseconds, as plain integers: the callers compare them with their own clocks, and the
// header stays free of the chrono library.

#include <cstdint>

namespace platform {

/// The whole CPUs this process may run on at once: the CPUs its affinity allows, fewer when a
/// CPU quota of its control group (a job object's CPU rate on Windows) allows less; at least 1.
int usable_cpus() noexcept;

/// The CPU time all threads of the process have used so far, in nanoseconds; 0 when the system
/// does not say.
std::int64_t process_cpu_nanoseconds() noexcept;

/// The CPU time the calling thread has used so far, in nanoseconds; 0 when the system does not
/// say. On Windows it moves in the ticks of the system's clock (15.6 ms as a rule).
std::int64_t thread_cpu_nanoseconds() noexcept;

}  // namespace platform
