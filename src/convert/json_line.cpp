// SPDX-License-Identifier: Apache-2.0
#include "convert/json_line.h"

namespace convert {
namespace {

// Appends JSON to a caller's string as the calls come, with no tree built first. Each field method
// writes its name through `key`, which places the comma, then its value, and returns the object so
// that calls chain. Names and texts pass through `append_json_string`, whose result tells `text`
// whether a hexadecimal sibling is needed. Nothing closes the object by itself: `end` must be
// called once, after the last field.
constexpr std::string_view hex_digits = "0123456789abcdef";

/// The length of the valid UTF-8 sequence at the start of `s`, 0 when there is none: no
/// overlong form, no surrogate, nothing above U+10FFFF.
std::size_t sequence_length(std::string_view s) {
  const auto byte = [&s](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  // Read without a test of the size, so `s` must not be empty; the loop in `append_json_string`
  // calls only while a byte is left.
  const unsigned char b = byte(0);
  if (b < 0x80) return 1;
  std::size_t length = 0;
  // The range of the second byte, narrowed below for four lead bytes; later bytes have the full
  // 0x80 to 0xBF.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  // 0xC0 and 0xC1 are left out, as they could start only overlong forms.
  if (b >= 0xC2 && b <= 0xDF) {
    length = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    length = 3;
    if (b == 0xE0) low = 0xA0;   // no overlong form
    if (b == 0xED) high = 0x9F;  // no surrogate
  } else if (b >= 0xF0 && b <= 0xF4) {
    length = 4;
    if (b == 0xF0) low = 0x90;
    if (b == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  // Must come before the bytes after the first are read: a sequence cut off by the end of the text
  // is invalid.
  if (s.size() < length) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

}  // namespace

bool append_json_string(std::string& out, std::string_view value) {
  bool valid = true;
  out += '"';
  const auto plain = [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return c >= 0x20 && c < 0x7F && c != '"' && c != '\\';
  };
  for (std::size_t i = 0; i < value.size();) {
    const auto c = static_cast<unsigned char>(value[i]);
    if (plain(value[i])) {
      // A run of characters that stand for themselves, appended at once.
      std::size_t end = i + 1;
      while (end < value.size() && plain(value[end])) ++end;
      out.append(value.substr(i, end - i));
      i = end;
      continue;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    if (c < 0x20 || c == 0x7F) {
      out += "\\u00";
      out += hex_digits[c >> 4];
      out += hex_digits[c & 0xF];
      ++i;
      continue;
    }
    const std::size_t length = sequence_length(value.substr(i));
    if (length == 0) {
      out += "\xEF\xBF\xBD";  // U+FFFD
      valid = false;
      // Only one byte is passed over, so the next is tried as a start of its own: E2 82 41 gives
      // U+FFFD twice, then A.
      ++i;
      continue;
    }
    out.append(value.substr(i, length));
    i += length;
  }
  out += '"';
  return valid;
}

json_line::json_line(std::string& out, std::string_view type) : out_(out) {
  out_ += "{\"type\":";
  append_json_string(out_, type);
}

// `first_` is true as no field is written yet; after the other constructor the type stands there,
// so its next field needs a comma.
json_line::json_line(std::string& out) : out_(out), record_(false), first_(true) { out_ += '{'; }

void json_line::end() { out_ += record_ ? "}\n" : "}"; }

void json_line::key(std::string_view name) {
  if (!first_) out_ += ',';
  first_ = false;
  append_json_string(out_, name);
  out_ += ':';
}

json_line& json_line::text(std::string_view name, std::string_view value) {
  key(name);
  if (append_json_string(out_, value)) return *this;
  // Made from the bytes of `value` as given, not from the replaced text: 41 FF gives "41ff".
  std::string hex;
  hex.reserve(2 * value.size());
  for (const char c : value) {
    const auto b = static_cast<unsigned char>(c);
    hex += hex_digits[b >> 4];
    hex += hex_digits[b & 0xF];
  }
  key(std::string(name) + "_hex");
  append_json_string(out_, hex);
  return *this;
}

json_line& json_line::number(std::string_view name, std::int64_t value) {
  key(name);
  out_ += std::to_string(value);
  return *this;
}

json_line& json_line::count(std::string_view name, std::uint64_t value) {
  key(name);
  out_ += std::to_string(value);
  return *this;
}

// `json` is neither checked nor escaped, so the caller must pass one complete JSON value.
json_line& json_line::raw(std::string_view name, std::string_view json) {
  key(name);
  out_ += json;
  return *this;
}

json_line& json_line::null(std::string_view name) {
  key(name);
  out_ += "null";
  return *this;
}

json_line& json_line::boolean(std::string_view name, bool value) {
  key(name);
  out_ += value ? "true" : "false";
  return *this;
}

}  // namespace convert
