// SPDX-License-Identifier: Apache-2.0
#pragma once

// The reader of a fixed-width integer field of an in-memory record, as the station list's
// identifier line is read.

#include <cstdint>
#include <string_view>

#include "textio/failure.h"

namespace textio {

/// Reads the integer field of width 10 at the start of the in-memory record `record` into
/// `target`; an empty or blank field gives 0. On an error `target` is unchanged.
read_result read_i10(std::string_view record, std::int32_t& target);

}  // namespace textio
