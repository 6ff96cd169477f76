// SPDX-License-Identifier: Apache-2.0
#pragma once

// One JSON object on a line of its own, built field by field into a string: the records of a
// check in JSON Lines. Every text is made valid UTF-8 (each byte that is not part of a valid
// sequence replaced by U+FFFD); a text that needed it also gets a sibling field, its key with
// "_hex" appended, holding its bytes in hexadecimal, so that nothing of it is lost.

#include <cstdint>
#include <string>
#include <string_view>

namespace convert {

/// A JSON object being appended to `out`: `{"type":"TYPE"`, the fields, then `}` and LF.
class json_line {
 public:
  /// Starts the object of `type` at the end of `out`.
  json_line(std::string& out, std::string_view type);

  /// Starts an object inside another at the end of `out`: no type, and no LF at its end.
  explicit json_line(std::string& out);

  /// Ends the object: the closing brace, and LF after a record.
  void end();

  /// A field of the text `value`, valid UTF-8 as described above.
  json_line& text(std::string_view key, std::string_view value);
  /// A field of the integer `value`.
  json_line& number(std::string_view key, std::int64_t value);
  /// A field of the unsigned integer `value`.
  json_line& count(std::string_view key, std::uint64_t value);
  /// A field of `json`, a JSON value written as it is (a number's text, an object).
  json_line& raw(std::string_view key, std::string_view json);
  /// A field of null.
  json_line& null(std::string_view key);
  /// A field of true or false.
  json_line& boolean(std::string_view key, bool value);

 private:
  void key(std::string_view name);
  std::string& out_;
  bool record_ = true;
  bool first_ = false;
};

/// Appends `value` to `out` as a JSON string, quoted; returns false when bytes that are not
/// UTF-8 were replaced.
bool append_json_string(std::string& out, std::string_view value);

}  // namespace convert
