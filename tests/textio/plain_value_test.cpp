// SPDX-License-Identifier: Apache-2.0
#include "textio/plain_value.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include "textio/free_form_reader.h"
#include "textio/record_input.h"

namespace {

/// The scan of `text` and both conversions, as one string: "-" for a conversion refused.
std::string render(const textio::plain_value& v) {
  // The digits are one unsigned number with the point left out, so the sign is shown apart: -0.99
  // gives "- 99 int 1 dec 2 point", and a lone "-" or "-0" still shows its sign.
  std::string text = std::string(v.negative ? "- " : "") + std::to_string(v.digits) + " int " +
                     std::to_string(v.integer_digits) + " dec " + std::to_string(v.decimals) +
                     (v.has_point ? " point" : "");
  std::int32_t integer = 0;
  text += " | i=" + (v.to_int32(integer) ? std::to_string(integer) : std::string("-"));
  double real = 0;
  if (v.to_real(real)) {
    std::array<char, 32> shortest;
    // The shortest form that reads back as the same double, so two different results never print
    // alike, and a negative zero shows as "-0". to_chars writes no terminating null; the string is
    // built from the range it filled.
    const auto end = std::to_chars(shortest.data(), shortest.data() + shortest.size(), real).ptr;
    text += " r=" + std::string(shortest.data(), end);
  } else {
    text += " r=-";
  }
  return text;
}

// The rows pin the limits of the conversions: an integer needs a digit, no point and a value that
// fits 32 bits, while a real is refused at 9007199254740993, one above 2^53, where doubles stop
// holding every integer.
TEST(plain_value, scans_up_to_the_first_character_of_no_plain_value) {
  // The scan must end at the '$', which stands for nothing: it is removed before the scan.
  const struct {
    std::string_view input;
    std::string_view expected;
  } rows[] = {
      {"13$ 1.25", "13 int 2 dec 0 | i=13 r=13"},
      {"1.25$ 6.0", "125 int 1 dec 2 point | i=- r=1.25"},
      {"-0.99$ .5", "- 99 int 1 dec 2 point | i=- r=-0.99"},
      {".5$", "5 int 0 dec 1 point | i=- r=0.5"},
      {"7.$", "7 int 1 dec 0 point | i=- r=7"},
      {"-0$", "- 0 int 1 dec 0 | i=0 r=-0"},
      {"-0.$\t", "- 0 int 1 dec 0 point | i=- r=-0"},
      {"270.0$", "2700 int 3 dec 1 point | i=- r=270"},
      {"0.42$x", "42 int 1 dec 2 point | i=- r=0.42"},
      {"13$,1.25", "13 int 2 dec 0 | i=13 r=13"},
      {"1.5$e2", "15 int 1 dec 1 point | i=- r=1.5"},
      {"1.2$.3", "12 int 1 dec 1 point | i=- r=1.2"},
      {"1$-2", "1 int 1 dec 0 | i=1 r=1"},
      {"$+13", "0 int 0 dec 0 | i=- r=-"},
      {"-$ 6.0", "- 0 int 0 dec 0 | i=- r=-"},
      {".$", "0 int 0 dec 0 point | i=- r=-"},
      {"-.$", "- 0 int 0 dec 0 point | i=- r=-"},
      {"-$-1", "- 0 int 0 dec 0 | i=- r=-"},
      {"2147483647$", "2147483647 int 10 dec 0 | i=2147483647 r=2147483647"},
      {"2147483648$", "2147483648 int 10 dec 0 | i=- r=2147483648"},
      {"-2147483648$", "- 2147483648 int 10 dec 0 | i=- r=-2147483648"},
      {"0000000000000000001$", "1 int 19 dec 0 | i=1 r=1"},
      {"9007199254740992$", "9007199254740992 int 16 dec 0 | i=- r=9007199254740992"},
      {"9007199254740993$", "9007199254740993 int 16 dec 0 | i=- r=-"},  // no exact quotient
      {"1.2345678901234567$", "12345678901234567 int 1 dec 16 point | i=- r=-"},
      {"12345678901234567890$", "12345678901234567890 int 20 dec 0 | i=- r=-"},  // 20 digits
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.input);
    std::string text(row.input);
    // Erasing the mark moves the character after it to this index, so `stop` is also where the
    // scan must end: "13$ 1.25" becomes "13 1.25" with stop 2.
    const std::size_t stop = text.find('$');
    text.erase(stop, 1);
    const textio::plain_value v = textio::scan_plain_value(text.c_str());
    EXPECT_EQ(v.end - text.c_str(), static_cast<std::ptrdiff_t>(stop));
    // Only a sign moves the first digit's place, even where no digit follows: 1 for "-", 0 for
    // ".5", where it is the point.
    EXPECT_EQ(v.first_digit - text.c_str(), v.negative ? 1 : 0);
    EXPECT_EQ(render(v), row.expected);
  }
}

/// Reads the first value of `record` by the full reader into a fresh item of the kind of
/// `value`; false when that read fails.
template <typename T>
bool read_full(const std::string& record, T& value) {
  // The item is built on the caller's variable, which is where the callers look for the result.
  const textio::list_item items[] = {value};
  textio::record_input source(record);
  return static_cast<bool>(textio::read_list(source, items));
}

// Agreement is asked in one direction only: a value the scan converts must be read the same by the
// full reader, while a refused conversion is not compared.
TEST(plain_value, agrees_with_the_full_reader_on_random_records) {
  // A fixed seed, and plain remainders instead of a library distribution, give the same records on
  // every run and platform.
  std::mt19937_64 random(20101215);
  const std::string_view pieces[] = {"0", "1", "5", "9",       "00",       "270",
                                     ".", "-", "+", " ",       "  ",       "\t",
                                     ",", "/", "e", "1234567", "0.000001", "999999999"};
  int taken = 0;
  for (int n = 0; n < 20000; ++n) {
    std::string record;
    const int length = static_cast<int>(random() % 24);
    for (int i = 0; i < length; ++i) record += pieces[random() % std::size(pieces)];
    SCOPED_TRACE(record);
    // The scan starts at the value itself, while the full reader gets the record with its leading
    // blanks.
    const std::size_t start = record.find_first_not_of(" \t");
    if (start == std::string::npos) continue;
    const textio::plain_value v = textio::scan_plain_value(record.c_str() + start);
    // A whole value ends at a blank or the end of the record.
    if (*v.end != ' ' && *v.end != '\t' && *v.end != '\0') continue;
    std::int32_t integer = 0;
    if (v.to_int32(integer)) {
      std::int32_t full = -1;
      ASSERT_TRUE(read_full(record, full));
      EXPECT_EQ(integer, full);
      ++taken;
    }
    double real = 0;
    if (v.to_real(real)) {
      double full = -1;
      ASSERT_TRUE(read_full(record, full));
      // Compared by bits because == takes 0 and -0 as equal.
      EXPECT_EQ(std::bit_cast<std::uint64_t>(real), std::bit_cast<std::uint64_t>(full));
      ++taken;
    }
  }
  // Without this the test would also pass if the scan refused everything. A record such as "13"
  // counts twice, once for each conversion.
  EXPECT_GT(taken, 1000);
}

}  // namespace
