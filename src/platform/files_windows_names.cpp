// SPDX-License-Identifier: Apache-2.0
// Names on Windows: names of files and directories, and the names of devices that Windows keeps
// in every directory.

#include <windows.h>

#include <cerrno>
#include <string>

#include "platform/files.h"
#include "platform/files_windows.h"

namespace platform {
namespace {

char upper(char c) noexcept { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool equal_ignoring_case(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}

/// Whether the part of a name between separators is one that Windows keeps for a device in every
/// directory: CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9, also with an extension, a colon
/// or trailing blanks ("nul.txt", "CON ", "nul:", "Aux:.txt").
bool device_part(std::string_view part) noexcept {
  part = part.substr(0, part.find_first_of(".:"));
  while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
  for (const std::string_view device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
    if (equal_ignoring_case(part, device)) return true;
  }
  return part.size() == 4 &&
         (equal_ignoring_case(part.substr(0, 3), "COM") ||
          equal_ignoring_case(part.substr(0, 3), "LPT")) &&
         part[3] >= '1' && part[3] <= '9';
}

bool names_device(std::string_view name) noexcept {
  // A drive letter is no part of its own: "C:nul" is the device too.
  if (name.size() >= 2 && name[1] == ':' && upper(name[0]) >= 'A' && upper(name[0]) <= 'Z') {
    name.remove_prefix(2);
  }
  while (!name.empty()) {
    const std::size_t end = name.find_first_of("/\\");
    if (device_part(name.substr(0, end))) return true;
    if (end == std::string_view::npos) break;
    name.remove_prefix(end + 1);
  }
  return false;
}

}  // namespace

namespace windows {

bool wide_name(const std::string& name, std::wstring& wide) {
  if (name.empty() || name.find('\0') != std::string::npos) return false;
  const int size = static_cast<int>(name.size());
  const int length =
      ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(), size, nullptr, 0);
  if (length <= 0) return false;
  wide.resize(static_cast<std::size_t>(length));
  return ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(), size, wide.data(),
                               length) == length;
}

int checked_name(const std::string& name, std::wstring& wide) noexcept {
  try {
    if (!wide_name(name, wide)) return ENOENT;
  } catch (...) {
    return ENOMEM;
  }
  if (names_device(name)) return error_device_name;
  return 0;
}

}  // namespace windows

using windows::last_error;
using windows::wide_name;

int link_target(const std::string& name, std::string& target) {
  // Symbolic links are rare on Windows and need a privilege to make: none is looked into, and an
  // open that meets one is left to report what it meets.
  static_cast<void>(name);
  target.clear();
  return EINVAL;
}

bool is_absolute(std::string_view name) noexcept {
  return name.starts_with('/') || name.starts_with('\\') || (name.size() >= 2 && name[1] == ':');
}

int change_directory(const std::string& directory) noexcept {
  std::wstring wide;
  try {
    if (!wide_name(directory, wide)) return ENOENT;
  } catch (...) {
    return ENOMEM;
  }
  return ::SetCurrentDirectoryW(wide.c_str()) ? 0 : last_error();
}

std::string_view name_separators() noexcept { return "/\\"; }

bool same_base_name(std::string_view a, std::string_view b) noexcept {
  return equal_ignoring_case(a, b);
}

}  // namespace platform
