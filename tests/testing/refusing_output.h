// SPDX-License-Identifier: Apache-2.0
#pragma once

// An output that refuses every write, for the tests of refused output: /dev/full on Linux; on
// Windows, which has no such device, a pipe whose reader is gone. The report's words differ
// between them, and are given here.

#include <string_view>

namespace testing_support {

#if defined(_WIN32)
/// The name a test gives the refusing output in its reports.
inline constexpr std::string_view refusing_name = "refusing";
/// The system's text of the refusal.
inline constexpr std::string_view refusal_text = "Broken pipe";
#else
inline constexpr std::string_view refusing_name = "/dev/full";
inline constexpr std::string_view refusal_text = "No space left on device";
#endif

/// A descriptor that refuses every write with `refusal_text`; negative when none can be had.
int open_refusing_output();

}  // namespace testing_support
