#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <optional>
#include <string>
#include <thread>

#include "textio/os.h"

#if defined(__linux__)
#include <linux/futex.h>
#include <sched.h>
#include <sys/syscall.h>

#include "textio/cpu_limits.h"
#endif

namespace textio::os {
namespace {

#if defined(__linux__)
/// The contents of a small system file, empty when it cannot be read.
std::string read_small_file(const std::string& path) {
  std::string text;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char block[4096];
  for (;;) {
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(block, static_cast<std::size_t>(n));
  }
  ::close(fd);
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

std::chrono::nanoseconds process_cpu_time() noexcept {
  timespec t{};
  if (::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t) != 0) return {};
  return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

#if defined(__linux__)
static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t) &&
                  std::atomic<std::uint32_t>::is_always_lock_free,
              "a futex waits on the atomic's own four bytes");

void sleep_while(const std::atomic<std::uint32_t>& word, std::uint32_t seen) noexcept {
  // Returns at once when the word no longer holds `seen`, and on a signal.
  ::syscall(SYS_futex, reinterpret_cast<const std::uint32_t*>(&word), FUTEX_WAIT_PRIVATE, seen,
            nullptr, nullptr, 0);
}

void wake_one(std::atomic<std::uint32_t>& word) noexcept {
  ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE_PRIVATE, 1, nullptr,
            nullptr, 0);
}
#else
void sleep_while(const std::atomic<std::uint32_t>& word, std::uint32_t seen) noexcept {
  word.wait(seen, std::memory_order_acquire);
}

void wake_one(std::atomic<std::uint32_t>& word) noexcept { word.notify_one(); }
#endif

int wait_until_writable(int fd) noexcept {
  pollfd watched{fd, POLLOUT, 0};
  while (::poll(&watched, 1, -1) < 0) {
    if (errno != EINTR) return errno;
  }
  // Also on POLLERR or POLLHUP: the next write meets the error and reports it.
  return 0;
}

}  // namespace textio::os
