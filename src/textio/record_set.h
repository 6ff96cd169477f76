// SPDX-License-Identifier: Apache-2.0
#pragma once

// A record set: records of one size, one for each of a run of channels, built from one small
// state by one function. The channel table hands such a set to the writer thread as the state's
// bytes and the function, so records that share most of their characters travel once.

#include <cstddef>
#include <span>

namespace textio {

/// Builds the records of a record set from the state it was handed with: record `i`, `size`
/// characters and the record end CR LF after them, at `records[i]`. All at once, so that what
/// they share is loaded once; the record ends too, as the last characters of a record and its end
/// are then one store.
using record_builder = void (*)(const void* state, std::span<char* const> records,
                                std::size_t size);

/// The most records of a record set.
inline constexpr std::size_t largest_record_set = 8;

/// The most bytes of the state a record set is built from.
inline constexpr std::size_t largest_record_set_state = 1024;

}  // namespace textio
