// SPDX-License-Identifier: Apache-2.0
#pragma once

// A record set: records of one size, one for each of a run of channels, built from one small
// state by one function. The channel table hands such a set to the writer thread as the state's
// bytes and the function, so records that share most of their characters travel once.

#include <cstddef>
#include <span>

namespace textio {

/// Builds record `index` of a record set, from the state it was handed with, into the span.
using record_builder = void (*)(const void* state, std::size_t index, std::span<char> record);

/// The most bytes of the state a record set is built from.
inline constexpr std::size_t largest_record_set_state = 1024;

}  // namespace textio
