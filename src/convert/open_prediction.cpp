// SPDX-License-Identifier: Apache-2.0
#include "convert/open_prediction.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/files.h"
#include "textio/failure.h"

namespace convert {
namespace {

/// The most links an open follows, as Linux does.
constexpr int most_links = 40;

}  // namespace

// Resolves the name, then asks whether the file there may be written or, for one not there,
// whether its directory takes a new file. Calls must come in the order of the run's opens, since
// each success adds to `open_`, which later calls compare with.
std::optional<textio::failure> open_prediction::create_series(const textio::statement& create,
                                                              std::string_view name) {
  const place p = resolve(std::string(name), 0);
  int error_number = p.error;
  bool open_already = false;
  if (error_number == 0 && p.exists) {
    if (p.kind == platform::file_kind::directory) {
      error_number = EISDIR;
    } else if (opened(p)) {
      open_already = true;
    } else {
      error_number = platform::may_write(p.path);
    }
  } else if (error_number == 0) {
    if (opened(p)) {
      open_already = true;  // an earlier series file created it
    } else {
      error_number = platform::may_create_in(p.directory);
    }
  }
  if (error_number == 0 && !open_already) {
    open_.push_back(p);
    return std::nullopt;
  }
  return textio::statement_failure(create, {},
                                   open_already
                                       ? textio::format_message(textio::message_id::already_open)
                                       : textio::open_message(name, error_number));
}

// Only places with `exists` count: for a file not there when it was resolved, `id` is its
// directory's.
bool open_prediction::holds(const platform::file_id& id) const {
  return std::any_of(open_.begin(), open_.end(),
                     [&id](const place& p) { return p.exists && p.id == id; });
}

std::optional<std::string> open_prediction::data_file_message(std::string_view name) const {
  // Trailing blanks are no part of the name; a name of blanks alone becomes empty and gets no
  // message.
  const std::size_t last = name.find_last_not_of(' ');
  const std::string trimmed(name.substr(0, last == std::string_view::npos ? 0 : last + 1));
  if (trimmed.empty() || trimmed.find('\0') != std::string::npos) return std::nullopt;
  const place p = resolve(trimmed, 0);
  // Not there now, but created by the run before this open.
  if (p.error == 0 && !p.exists && opened(p)) {
    return textio::format_message(textio::message_id::already_open);
  }
  if (p.error == ENOTDIR && p.through_created) return textio::open_message(trimmed, ENOTDIR);
  return std::nullopt;
}

open_prediction::place open_prediction::resolve(std::string path, int depth) const {
  place p;
  for (int links = 0;; ++links) {
    // Ends link cycles and bounds the recursion below, where `links` starts again at 0.
    if (links > most_links || depth > most_links) {
      p.error = ELOOP;
      return p;
    }
    platform::file_info info;
    // ENOENT means either nothing there or a link whose target is missing; both go on below.
    if (const int error_number = platform::info_of_name(path, info); error_number != ENOENT) {
      if (error_number != 0) {
        p.error = error_number;
        return p;
      }
      p.exists = true;
      p.kind = info.kind;
      p.id = info.id;
      p.path = path;
      return p;
    }
    const std::size_t slash = path.find_last_of(platform::name_separators());
    // "a.dat" gives ".", "/a.dat" gives "/" and "out/a.dat" gives "out".
    std::string directory = slash == std::string::npos ? "."
                            : slash == 0               ? "/"
                                                       : path.substr(0, slash);
    // A dangling symbolic link: the open follows it to the file it creates.
    std::string target;
    if (platform::link_target(path, target) == 0) {
      // A relative target starts from the link's own directory: "in/a" linking to "b" leads to
      // "in/b".
      path = platform::is_absolute(target) ? target : directory + '/' + target;
      continue;
    }
    // Not there: the open creates it when its directory is there.
    platform::file_info there;
    if (const int error_number = platform::info_of_name(directory, there)) {
      p.error = error_number;
      if (p.error == ENOENT) {
        // The missing directory may itself be a series file of the run: once "out" is created as a
        // file, "out/x" fails with ENOTDIR, not ENOENT.
        const place up = resolve(directory, depth + 1);
        if (up.error == 0 && !up.exists && opened(up)) {
          p.error = ENOTDIR;
          p.through_created = true;
        }
      }
      return p;
    }
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    const bool in_directory = there.kind == platform::file_kind::directory;
    if (!in_directory || base.empty()) {
      p.error = !in_directory ? ENOTDIR : EISDIR;
      return p;
    }
    // A file not there has no id yet, so its directory's id and `base` together identify it,
    // however the directory is spelled.
    p.id = there.id;
    p.path = path;
    p.directory = std::move(directory);
    p.base = base;
    return p;
  }
}

bool open_prediction::opened(const place& p) const {
  // Comparing `exists` first keeps a file's id from being matched with a directory's; for files
  // that exist, both `base` are empty and the id decides.
  return std::any_of(open_.begin(), open_.end(), [&p](const place& o) {
    return o.exists == p.exists && o.id == p.id && platform::same_base_name(o.base, p.base);
  });
}

}  // namespace convert
