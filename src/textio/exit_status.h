// SPDX-License-Identifier: Apache-2.0
#pragma once

// The exit statuses of the program, every one of them: a failure carries one to the entry
// point, which returns it, and a run or a check that ends without a failure gives one. The
// numbers are the program's interface (the README, the manual page and the help text give
// them): they never change.

namespace textio {

/// A complete run; a check that found nothing that would stop a run.
inline constexpr int status_ok = 0;

/// Memory that could not be obtained stopped the run or the check.
inline constexpr int status_out_of_memory = 1;

/// A report stopped the run: a refused argument, a file that cannot be opened, read or
/// written, or a line that cannot be converted; a check that found such a problem.
inline constexpr int status_stopped = 2;

/// A strict check that found warnings and no problem.
inline constexpr int status_warnings = 3;

}  // namespace textio
