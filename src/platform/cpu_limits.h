// SPDX-License-Identifier: Apache-2.0
#pragma once

// The CPU quota of the Linux control groups, read from the texts of /proc/self/mountinfo,
// /proc/self/cgroup and the groups' cpu.max or cpu.cfs_* files: where a quota holds for the
// process, and how many whole CPUs it allows. Text only: cpus_posix.cpp reads the files.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// Where a Linux control group sets a CPU quota for this process, and how many whole CPUs it
/// allows; the texts come from the files under /proc/self and the cgroup file systems.
namespace platform::cpu_limits {

/// A control group directory whose quota holds for the process, and how its quota is written.
struct quota_place {
  std::string directory;
  bool unified =
      false;  ///< cgroup v2: `cpu.max`; otherwise v1: `cpu.cfs_quota_us`, `cpu.cfs_period_us`
};

/// The directories of the control groups of the process and all their ancestors up to the
/// mount, for the unified hierarchy and for a v1 hierarchy with the `cpu` controller, from the
/// texts of /proc/self/mountinfo and /proc/self/cgroup. A group outside what a mount shows (a
/// container's view) counts from the mount's top.
std::vector<quota_place> quota_places(std::string_view mountinfo, std::string_view cgroups);

/// The whole CPUs a quota of `quota` per `period` allows, at least 1; nullopt for no quota.
std::optional<int> whole_cpus(long long quota, long long period);

/// The whole CPUs of a v2 `cpu.max` text ("max 100000", "150000 100000"); nullopt when it
/// sets no limit or cannot be read.
std::optional<int> cpus_of_cpu_max(std::string_view text);

/// The whole CPUs of the v1 texts of `cpu.cfs_quota_us` ("-1" for none) and
/// `cpu.cfs_period_us`; nullopt when they set no limit or cannot be read.
std::optional<int> cpus_of_cfs(std::string_view quota, std::string_view period);

}  // namespace platform::cpu_limits
