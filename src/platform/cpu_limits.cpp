// SPDX-License-Identifier: Apache-2.0
#include "platform/cpu_limits.h"

#include <charconv>

namespace platform::cpu_limits {
namespace {

/// The next piece of `text` up to `separator` (or its end); `text` keeps what follows.
std::string_view take(std::string_view& text, char separator) {
  const std::size_t end = text.find(separator);
  const std::string_view piece = text.substr(0, end);
  text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  return piece;
}

bool has_token(std::string_view list, std::string_view token) {
  while (!list.empty()) {
    if (take(list, ',') == token) return true;
  }
  return false;
}

std::optional<long long> integer(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || text.empty()) return {};
  return value;
}

/// A field of mountinfo with the kernel's escapes decoded: a blank, tab, line end or backslash in
/// a path is written as three octal digits (`\040`, `\011`, `\012`, `\134`).
std::string unescaped(std::string_view field) {
  std::string text;
  for (std::size_t i = 0; i < field.size(); ++i) {
    const auto octal = [&](std::size_t k) { return field[k] >= '0' && field[k] <= '7'; };
    if (field[i] == '\\' && i + 3 < field.size() && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
      text += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                (field[i + 3] - '0'));
      i += 3;
    } else {
      text += field[i];
    }
  }
  return text;
}

/// A mount of a control group hierarchy: where it is, and which group its top is.
struct mount {
  std::string root;
  std::string point;
};

/// Adds the group `path` of a hierarchy mounted at `at`, and its ancestors up to the mount.
void add_places(std::vector<quota_place>& places, const mount& at, std::string_view path,
                bool unified) {
  std::string_view inside;  // the group's path below the mount's top: empty, or from a '/'
  if (path.empty() || path.front() != '/') {
    // not a path from the hierarchy's top: only the mount's top is known to hold the group
  } else if (at.root == "/") {
    inside = path;
  } else if (path.substr(0, at.root.size()) == at.root &&
             (path.size() == at.root.size() || path[at.root.size()] == '/')) {
    inside = path.substr(at.root.size());
  }
  while (!inside.empty() && inside.back() == '/') inside.remove_suffix(1);
  for (;;) {
    std::string directory(at.point);
    directory += inside;
    places.push_back({std::move(directory), unified});
    if (inside.empty()) return;
    inside = inside.substr(0, inside.rfind('/'));
  }
}

}  // namespace

std::vector<quota_place> quota_places(std::string_view mountinfo, std::string_view cgroups) {
  std::optional<mount> unified;
  std::optional<mount> cpu;
  while (!mountinfo.empty()) {
    std::string_view line = take(mountinfo, '\n');
    const std::size_t dash = line.find(" - ");
    if (dash == std::string_view::npos) continue;
    std::string_view after = line.substr(dash + 3);
    line = line.substr(0, dash);
    take(line, ' ');  // mount id
    take(line, ' ');  // parent id
    take(line, ' ');  // device
    const std::string_view root = take(line, ' ');
    const std::string_view point = take(line, ' ');
    const std::string_view type = take(after, ' ');
    take(after, ' ');  // source
    if (type == "cgroup2" && !unified) unified = mount{unescaped(root), unescaped(point)};
    if (type == "cgroup" && !cpu && has_token(after, "cpu")) {
      cpu = mount{unescaped(root), unescaped(point)};
    }
  }
  std::vector<quota_place> places;
  while (!cgroups.empty()) {
    std::string_view line = take(cgroups, '\n');
    const std::string_view id = take(line, ':');
    const std::string_view controllers = take(line, ':');
    if (id == "0" && controllers.empty() && unified) add_places(places, *unified, line, true);
    if (has_token(controllers, "cpu") && cpu) add_places(places, *cpu, line, false);
  }
  return places;
}

std::optional<int> whole_cpus(long long quota, long long period) {
  if (quota <= 0 || period <= 0) return {};
  const long long cpus = quota / period;
  if (cpus < 1) return 1;
  return cpus > 1'000'000 ? 1'000'000 : static_cast<int>(cpus);
}

std::optional<int> cpus_of_cpu_max(std::string_view text) {
  const std::string_view quota = take(text, ' ');
  if (quota == "max") return {};
  const std::optional<long long> q = integer(quota);
  const std::optional<long long> p = integer(text);
  if (!q || !p) return {};
  return whole_cpus(*q, *p);
}

std::optional<int> cpus_of_cfs(std::string_view quota, std::string_view period) {
  const std::optional<long long> q = integer(quota);
  const std::optional<long long> p = integer(period);
  if (!q || !p) return {};
  return whole_cpus(*q, *p);
}

}  // namespace platform::cpu_limits
