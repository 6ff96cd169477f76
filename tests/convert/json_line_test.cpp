// SPDX-License-Identifier: Apache-2.0
#include "convert/json_line.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

// Builds JSON records in a string through json_line and compares them byte for byte. A record
// given a type opens with it and ends in a newline; one without is a bare object that raw() can
// place inside another. Text that is not valid UTF-8 appears with replacement characters, and a
// second field holds all its original bytes in hex.
TEST(json_line, texts_are_escaped_and_made_utf8_with_their_bytes_beside) {
  const struct {
    // A view can hold a zero byte, but only with its length given, as the 12 in the third row.
    std::string_view text;
    std::string_view expected;  ///< the field `t` and, where needed, `t_hex`
  } rows[] = {
      {"plain 1/14/2010", R"("t":"plain 1/14/2010")"},
      {"quote \" backslash \\", R"("t":"quote \" backslash \\")"},
      {std::string_view("tab\tnul\0del\x7f", 12), R"("t":"tab\u0009nul\u0000del\u007f")"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8c\x8a",
       "\"t\":\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8c\x8a\""},
      {"caf\xe9", "\"t\":\"caf\xef\xbf\xbd\",\"t_hex\":\"636166e9\""},
      // An overlong form, a surrogate, a sequence cut short: each byte replaced.
      {"\xc0\xaf", "\"t\":\"\xef\xbf\xbd\xef\xbf\xbd\",\"t_hex\":\"c0af\""},
      {"\xed\xa0\x80", "\"t\":\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\",\"t_hex\":\"eda080\""},
      {"x\xe2\x82", "\"t\":\"x\xef\xbf\xbd\xef\xbf\xbd\",\"t_hex\":\"78e282\""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.expected);
    std::string out;
    convert::json_line r(out, "x");
    r.text("t", row.text);
    r.end();
    EXPECT_EQ(out, "{\"type\":\"x\"," + std::string(row.expected) + "}\n");
  }
}

TEST(json_line, records_and_objects_inside_them) {
  std::string out;
  std::string inner;
  // The inner object must be ended before raw() inserts it, as its text goes in as it stands.
  convert::json_line(inner).count("hs", 1).null("tm").end();
  convert::json_line(out, "station")
      .number("n", -3)
      .raw("value", "-0.0000")
      .boolean("on", false)
      .raw("warnings", inner)
      .end();
  EXPECT_EQ(out,
            "{\"type\":\"station\",\"n\":-3,\"value\":-0.0000,\"on\":false,"
            "\"warnings\":{\"hs\":1,\"tm\":null}}\n");
}

}  // namespace
