// SPDX-License-Identifier: Apache-2.0
#pragma once

// The check's prediction of where the opens of a run lead: each name followed through its
// symbolic links as the system's open follows them, with the series files the run has created
// or emptied by then, so that the check refuses what the run would refuse (a series file that
// cannot be created, a data file that is a series file or leads through one). It looks at the
// files as they are and changes none of them.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "textio/failure.h"

namespace convert {

/// The series files a run would have open, and where a name would lead beside them.
class open_prediction {
 public:
  /// The failure that would keep series file `name` from being created at `create`: a
  /// directory of that name, a file that may not be written or is open already (two names of
  /// one file), a link into a directory that does not exist or may not take a new file. None
  /// when the run would create it; it is then one of the series files.
  std::optional<textio::failure> create_series(const textio::statement& create,
                                               std::string_view name);

  /// Whether the file `id`, open now, is one of the series files.
  bool holds(const platform::file_id& id) const;

  /// The message of the open of data file `name`, which fails now, when the run's open would
  /// fail otherwise: it leads to a series file the run has created, or through one.
  std::optional<std::string> data_file_message(std::string_view name) const;

 private:
  /// A file a name leads to: one there now, or one an open that creates would make.
  struct place {
    int error = 0;  ///< the open's error when it cannot get that far
    bool exists = false;
    bool through_created = false;  ///< the error is a created file standing for a directory
    platform::file_kind kind = platform::file_kind::other;
    platform::file_id id;   ///< of the file; of its directory for one not there
    std::string path;       ///< the name that leads there without links
    std::string directory;  ///< for one not there: its directory, and its name in it
    std::string base;
  };

  /// Where `path` leads; `depth` counts the directories looked up on the way.
  place resolve(std::string path, int depth) const;

  /// Whether `p` is one of the series files opened.
  bool opened(const place& p) const;

  std::vector<place> open_;
};

}  // namespace convert
