// SPDX-License-Identifier: Apache-2.0
#include "platform/cpu_limits.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace platform::cpu_limits {
namespace {

/// The places as one string: "v2:DIR" or "v1:DIR", joined by blanks.
std::string shown(std::string_view mountinfo, std::string_view cgroups) {
  std::string text;
  for (const quota_place& place : quota_places(mountinfo, cgroups)) {
    if (!text.empty()) text += ' ';
    text += place.unified ? "v2:" : "v1:";
    text += place.directory;
  }
  return text;
}

// Lines of /proc/self/mountinfo as Linux writes them.
constexpr std::string_view unified_mount =
    "35 24 0:30 / /sys/fs/cgroup rw,nosuid,nodev,noexec,relatime shared:9 - cgroup2 cgroup2 "
    "rw,nsdelegate\n";
constexpr std::string_view hybrid_mounts =
    "25 24 0:22 / /sys/fs/cgroup ro,nosuid - tmpfs tmpfs ro,mode=755\n"
    "26 25 0:23 / /sys/fs/cgroup/unified rw,nosuid shared:3 - cgroup2 cgroup2 rw\n"
    "30 25 0:27 / /sys/fs/cgroup/cpu,cpuacct rw,nosuid shared:12 - cgroup cgroup rw,cpu,cpuacct\n"
    "31 25 0:28 / /sys/fs/cgroup/cpuset rw,nosuid shared:13 - cgroup cgroup rw,cpuset\n";
constexpr std::string_view container_mount =
    "700 690 0:30 /system.slice/docker-1.scope /sys/fs/cgroup ro,nosuid - cgroup2 cgroup2 rw\n";

TEST(cpu_limits, places_are_the_group_and_its_ancestors_up_to_the_mount) {
  struct row {
    std::string_view mountinfo;
    std::string_view cgroups;
    std::string_view expected;
  };
  const row rows[] = {
      {unified_mount, "0::/user.slice/session-2.scope\n",
       "v2:/sys/fs/cgroup/user.slice/session-2.scope v2:/sys/fs/cgroup/user.slice "
       "v2:/sys/fs/cgroup"},
      {unified_mount, "0::/\n", "v2:/sys/fs/cgroup"},
      // v1 with the cpu controller beside cpuacct; cpuset is not a quota
      {hybrid_mounts, "3:cpuset:/\n2:cpu,cpuacct:/batch/job7\n0::/batch/job7\n",
       "v1:/sys/fs/cgroup/cpu,cpuacct/batch/job7 v1:/sys/fs/cgroup/cpu,cpuacct/batch "
       "v1:/sys/fs/cgroup/cpu,cpuacct v2:/sys/fs/cgroup/unified/batch/job7 "
       "v2:/sys/fs/cgroup/unified/batch v2:/sys/fs/cgroup/unified"},
      // a container sees its own group at the top of the mount
      {container_mount, "0::/system.slice/docker-1.scope/app\n",
       "v2:/sys/fs/cgroup/app v2:/sys/fs/cgroup"},
      {container_mount, "0::/\n", "v2:/sys/fs/cgroup"},
      // a group path without its leading slash: only the mount's top is a place
      {unified_mount, "0::user.slice/session-2.scope\n", "v2:/sys/fs/cgroup"},
      {unified_mount, "0::user.slice\n", "v2:/sys/fs/cgroup"},
      // mountinfo writes a blank, a tab, a line end and a backslash in a path as octal escapes
      {"36 24 0:30 / /mnt/my\\040groups rw - cgroup2 cgroup2 rw\n", "0::/a\n",
       "v2:/mnt/my groups/a v2:/mnt/my groups"},
      {"36 24 0:30 /top\\011x /mnt/t\\011a\\012b\\134c rw - cgroup2 cgroup2 rw\n",
       "0::/top\tx/job\n", "v2:/mnt/t\ta\nb\\c/job v2:/mnt/t\ta\nb\\c"},
      // an escape cut short, or not in octal, stays as it is
      {"36 24 0:30 / /mnt/x\\04 rw - cgroup2 cgroup2 rw\n", "0::/\n", "v2:/mnt/x\\04"},
      {"36 24 0:30 / /mnt/x\\089 rw - cgroup2 cgroup2 rw\n", "0::/\n", "v2:/mnt/x\\089"},
      {"", "0::/\n", ""},                 // no cgroup file system mounted
      {unified_mount, "", ""},            // no group named
      {"garbage\n\n", "nonsense\n", ""},  // nothing that parses
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.cgroups);
    EXPECT_EQ(shown(r.mountinfo, r.cgroups), r.expected);
  }
}

TEST(cpu_limits, quotas_give_whole_cpus) {
  struct unified_row {
    std::string_view cpu_max;
    std::optional<int> expected;
  };
  const unified_row unified_rows[] = {
      {"max 100000\n", std::nullopt}, {"200000 100000\n", 2},
      {"150000 100000\n", 1},  // one and a half CPUs: not two
      {"50000 100000\n", 1},   // less than one is still one
      {"400000 100000", 4},           {"", std::nullopt},
      {"100000", std::nullopt},       {"x 100000\n", std::nullopt},
      {"100000 0\n", std::nullopt},
  };
  for (const unified_row& r : unified_rows) {
    SCOPED_TRACE(r.cpu_max);
    EXPECT_EQ(cpus_of_cpu_max(r.cpu_max), r.expected);
  }
  struct v1_row {
    std::string_view quota;
    std::string_view period;
    std::optional<int> expected;
  };
  const v1_row v1_rows[] = {
      {"-1\n", "100000\n", std::nullopt},  // no quota
      {"300000\n", "100000\n", 3},
      {"100000\n", "100000\n", 1},
      {"100000\n", "0\n", std::nullopt},
      {"100000\n", "", std::nullopt},  // the period could not be read
  };
  for (const v1_row& r : v1_rows) {
    SCOPED_TRACE(std::string(r.quota) + "/" + std::string(r.period));
    EXPECT_EQ(cpus_of_cfs(r.quota, r.period), r.expected);
  }
}

}  // namespace
}  // namespace platform::cpu_limits
