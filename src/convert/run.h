// SPDX-License-Identifier: Apache-2.0
#pragma once

// The conversion: the station list read, the five series files created, and every station's
// data lines converted into them.

#include "textio/channel.h"

namespace convert {

/// Converts the stations of the station list in the current directory into the five series
/// files, with a writer thread as `writer` says. A failure stops it by throwing
/// `textio::failure`; channels left open are the caller's.
void run(textio::channel_table& channels,
         textio::writer_thread writer = textio::writer_thread::when_it_pays);

}  // namespace convert
