// SPDX-License-Identifier: Apache-2.0
#pragma once

// The check of a failure: that an action stops the run with a given status and exact report.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "textio/failure.h"

namespace testing_support {

/// Expects `action` to stop the run with `status` and the report `report` (lines joined by LF).
template <typename Action>
void expect_failure(Action&& action, int status, std::string_view report) {
  try {
    action();
    ADD_FAILURE() << "no failure; expected: " << report;
  } catch (const textio::failure& stop) {
    std::string lines;
    for (const std::string& line : stop.lines) lines += line + "\n";
    EXPECT_EQ(stop.status, status);
    EXPECT_EQ(lines, report);
  }
}

}  // namespace testing_support
