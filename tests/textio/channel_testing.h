// SPDX-License-Identifier: Apache-2.0
// What the tests of the channel table share across their files (channel_test and
// channel_posix_test): the source that their statements name in their location lines.
#pragma once

#include <string_view>

namespace channel_testing {

/// The source that the statements of these tests name in their location lines.
inline constexpr std::string_view source = "SOURCE_1";

}  // namespace channel_testing
