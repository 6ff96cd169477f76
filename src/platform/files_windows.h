// SPDX-License-Identifier: Apache-2.0
#pragma once

// What the Windows files of files.h share: error numbers, and names as the system's calls take
// them. Included by files_windows*.cpp alone.

#include <windows.h>

#include <string>

namespace platform::windows {

/// The POSIX error number of the Windows error `code` where the meaning is the same, so that the
/// report reads as on Linux; others are `windows_error_base` plus the code.
int error_number_of(DWORD code) noexcept;

/// `error_number_of` the calling thread's last error.
int last_error() noexcept;

/// `name` in UTF-16; false when it is no UTF-8 or holds a NUL byte, a name no file can have.
bool wide_name(const std::string& name, std::wstring& wide);

/// The wide name of `name` for a call: 0, or the error that keeps any call from finding a file.
int checked_name(const std::string& name, std::wstring& wide) noexcept;

}  // namespace platform::windows
