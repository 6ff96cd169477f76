// SPDX-License-Identifier: Apache-2.0
#include "textio/free_form_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "testing/temp_dir.h"
#include "textio/record_input.h"

namespace textio {
namespace {

using namespace std::string_literals;

// Drives read_list over tables of inputs and compares one rendered line per read: the value each
// target ended with, a bar, and the outcome. A targets object owns the storage and hands out list
// items that refer to it; a record_input supplies the characters, either from one record in memory
// or from the descriptor of an input_file. Targets start with marker values, so a null value or an
// early end shows as '?'. Later tests cover long values, generated input and different block
// sizes, where two ways of reading the same bytes are compared with each other.
constexpr std::size_t station_text = 120;
// Start values that no row reads, so that an unassigned target shows as '?'.
constexpr std::int32_t integer_unset = -99999;
// The half is exact in binary, so render can recognise the untouched value by its bits.
constexpr double real_unset = -77777.5;
// A text that still consists of this character alone counts as unassigned, so a row whose expected
// text is only '#' could not be told from a target left alone.
constexpr char text_unset = '#';

// The expected text has the form "i=1 r=? | ok". Empty items stand for a read with no targets,
// which renders as the bar and the outcome alone.
struct row {
  std::string_view items;  ///< kinds of the targets: i integer, r real, t text of 120
  std::string_view input;
  std::string_view expected;
};

// std::to_chars without a format writes the fewest digits that read back as the same double, so
// two different finite values cannot render alike. This is why 1e22 is expected as "1e+22" and
// 4.9e-324 as "5e-324". The text is not NUL-terminated, hence the string is built from the two
// pointers.
std::string shortest(double value) {
  std::array<char, 64> buffer;
  return {buffer.data(), std::to_chars(buffer.data(), buffer.data() + buffer.size(), value).ptr};
}

/// The targets of one read, made from a list of kinds such as "i r t".
class targets {
 public:
  // Works in two passes: all slots are made first, then one item for each. Adding an item while
  // slots_ still grew would leave earlier items referring to moved storage. Blanks in the kinds
  // are skipped, and a kind other than 'i' or 'r' becomes a text.
  explicit targets(std::string_view kinds, std::size_t text_length = station_text) {
    for (const char kind : kinds) {
      if (kind != ' ')
        slots_.push_back({kind, integer_unset, real_unset, std::string(text_length, text_unset)});
    }
    // The items point into slots_, which no longer grows.
    for (slot& s : slots_) {
      if (s.kind == 'i') {
        items_.emplace_back(s.integer);
      } else if (s.kind == 'r') {
        items_.emplace_back(s.real);
      } else {
        // The span fixes the length at text_length: a read can fill the string but not grow it, so
        // longer values are cut and shorter ones are padded with blanks.
        items_.emplace_back(std::span<char>(s.text));
      }
    }
  }
  // A copy would carry items that still refer to the slots of the original, so reads through the
  // copy would change the wrong object.
  targets(const targets&) = delete;
  targets& operator=(const targets&) = delete;

  // The items stay usable only while this object lives. Although the method is const, a read
  // through them changes the slots, which is how text, real and render see the results.
  std::span<const list_item> items() const { return items_; }
  const std::string& text(std::size_t index) const { return slots_[index].text; }
  double real(std::size_t index) const { return slots_[index].real; }

  /// "i=42 r=1.5 t='abc' i=?": texts without their trailing blanks.
  std::string render() const {
    std::string out;
    for (const slot& s : slots_) {
      if (!out.empty()) out += ' ';
      out += s.kind;
      out += '=';
      if (s.kind == 'i') {
        out += s.integer == integer_unset ? "?" : std::to_string(s.integer);
      } else if (s.kind == 'r') {
        // Comparing bits makes only the exact start value count as unset; NaN, infinities and
        // negative zero all go on to shortest.
        const bool unset =
            std::bit_cast<std::uint64_t>(s.real) == std::bit_cast<std::uint64_t>(real_unset);
        out += unset ? "?" : shortest(s.real);
      } else if (!s.text.empty() && s.text.find_first_not_of(text_unset) == std::string::npos) {
        // An empty text skips this branch. It has no character that could show whether it was
        // assigned, so it renders as '' even after a failed read, as the zero-length rows of
        // text_lengths expect.
        out += '?';
      } else {
        const std::size_t last = s.text.find_last_not_of(' ');
        out += '\'';
        // For "abc" padded to 120 characters the last non-blank is at 2, so 3 characters are kept.
        // An all-blank text gives npos and keeps none, which is how an assigned empty value shows
        // as ''.
        out.append(s.text, 0, last == std::string::npos ? 0 : last + 1);
        out += '\'';
      }
    }
    return out;
  }

 private:
  struct slot {
    char kind;
    std::int32_t integer;
    double real;
    std::string text;
  };
  std::vector<slot> slots_;
  std::vector<list_item> items_;
};

std::string render(const read_result& result) {
  switch (result.kind) {
    case read_outcome::success:
      return "ok";
    case read_outcome::end:
      return "end";
    case read_outcome::error:
      break;
  }
  return "error '" + format_message(result) + "'";
}

// The blank before the bar is left out when there are no targets, so an empty list gives "| ok"
// and not " | ok".
std::string render(const targets& t, const read_result& result) {
  const std::string values = t.render();
  return values + (values.empty() ? "" : " ") + "| " + render(result);
}

// The record needs no LF here: the end of the view is the end of the record.
std::string read_in_memory(std::string_view kinds, std::string_view record) {
  targets t(kinds);
  record_input in(record);
  const read_result result = read_list(in, t.items());
  return render(t, result);
}

/// A file holding some bytes, open for reading while this lives.
class input_file {
 public:
  // The name is relative, so callers create a scoped_temp_dir before the file. EXPECT_GE records a
  // failed open but does not stop the test.
  explicit input_file(std::string_view bytes) {
    testing_support::write_file(name_, bytes);
    fd_ = platform::open_for_reading(name_);
    EXPECT_GE(fd_, 0);
  }
  ~input_file() { static_cast<void>(platform::close(fd_)); }
  input_file(const input_file&) = delete;
  input_file& operator=(const input_file&) = delete;
  int fd() const { return fd_; }

 private:
  // Each instance writes to this same name, so two of them should not be alive at once. Both
  // initializers run before the constructor body, which needs the name.
  std::string name_ = "input.txt";
  int fd_ = -1;
};

/// Reads from a file holding `bytes`. After a read that did not fail, " next=..." shows the record
/// where the next read of the file begins, or none when its data are used up.
std::string read_file(std::string_view kinds, std::string_view bytes, bool show_next,
                      std::size_t text_length = station_text) {
  // Declared before the record_input that uses its descriptor, so the descriptor is closed only
  // after that reader is gone.
  const input_file file(bytes);
  record_input in(file.fd());
  targets t(kinds, text_length);
  const read_result result = read_list(in, t.items());
  std::string out = render(t, result);
  if (show_next && result.kind != read_outcome::error) {
    std::array<char, 1000> line;
    std::size_t used = 0;
    // The same record_input is asked for its next line, so this shows exactly where read_list
    // stopped: after "1 / 2" and "3" on two lines, the rest of the first is skipped and next='3'.
    // The line buffer holds 1000 characters, far more than the rows need.
    out +=
        in.read_line(line, used) ? " next='" + std::string(line.data(), used) + "'" : " next=none";
  }
  return out;
}

/// Rows of one record: read as an in-memory record and as the one line of a file.
void check_record_rows(std::span<const row> rows) {
  // Must exist before the loop, since read_file writes its input under a relative name.
  const testing_support::scoped_temp_dir dir;
  for (const row& r : rows) {
    SCOPED_TRACE("items '" + std::string(r.items) + "' input '" + std::string(r.input) + "'");
    // The file version gets an LF because the two sources differ without one: surplus values such
    // as "1 2 3" for two items are fine in a memory record, while records_on_a_file expects an end
    // for "42 43" with no LF. A row must not hold an LF itself, or the file would have more
    // records than the view.
    EXPECT_EQ(read_in_memory(r.items, r.input), r.expected);
    EXPECT_EQ(read_file(r.items, std::string(r.input) + "\n", false), r.expected) << "as a file";
  }
}

// Blanks, tabs and lone CRs separate values; a comma or semicolon does too, and two in a row
// enclose a null value that leaves its target alone. A slash ends the list: the targets still
// waiting keep their start values and the read succeeds, unlike running out of data, which gives
// an end.
TEST(free_form_reader, separators_and_nulls) {
  // In "1,," the first comma closes the 1 and the second closes an empty value, so both items are
  // served. In "1," nothing closes a second value, so the reader looks for another record and
  // meets the end.
  const row rows[] = {
      {"i i", "1 2", "i=1 i=2 | ok"},
      {"i i", "  1 \t 2  ", "i=1 i=2 | ok"},
      {"i i", ",5", "i=? i=5 | ok"},
      {"i i", "  , 5", "i=? i=5 | ok"},
      {"i i i", "1,,3", "i=1 i=? i=3 | ok"},
      {"i i i", "1, ,3", "i=1 i=? i=3 | ok"},
      {"i i i", "1 ;; 3", "i=1 i=? i=3 | ok"},
      {"i i", "1 , 2", "i=1 i=2 | ok"},
      {"i i", "1;2", "i=1 i=2 | ok"},
      {"i i", "1,2,", "i=1 i=2 | ok"},
      {"i i", "1,,", "i=1 i=? | ok"},
      {"i i i", "1 2 / 9", "i=1 i=2 i=? | ok"},
      {"i i", "1/2", "i=1 i=? | ok"},
      {"i i", "1,/2", "i=1 i=? | ok"},
      {"i i", "/ 1 2", "i=? i=? | ok"},
      {"i i", "1 2 3", "i=1 i=2 | ok"},
      // A lone CR separates values like a blank.
      {"i i", "1\r2", "i=1 i=2 | ok"},
      {"i i", "1 \r, 2", "i=1 i=2 | ok"},
      // A comma right before the line end makes no null value: the item still needs one.
      {"i i", "1,", "i=1 i=? | end"},
      {"i i", "1 ,  ", "i=1 i=? | end"},
      {"i i", "", "i=? i=? | end"},
      {"", "", "| ok"},
      {"", "1 2 3", "| ok"},
      // The value list of a data line: hour, hs, tm, dir, tp, watlev.
      {"i r r i r r", "13 1.25 6.0 270 8.5 0.42", "i=13 r=1.25 r=6 i=270 r=8.5 r=0.42 | ok"},
      {"i r r i r r", "13 1.25 6.0 270 8.5", "i=13 r=1.25 r=6 i=270 r=8.5 r=? | end"},
      {"i r r i r", "13 1.25 6.0 270", "i=13 r=1.25 r=6 i=270 r=? | end"},
      {"i r r i r r", "13 1.25 6.0 270 8.5 0.42 9", "i=13 r=1.25 r=6 i=270 r=8.5 r=0.42 | ok"},
  };
  check_record_rows(rows);
}

// The accepted range is symmetric: -2147483648 overflows although an int32_t could hold it.
// Leading zeros do not count towards the size, and a failing value leaves its own target alone
// while the targets before it keep what they were given.
TEST(free_form_reader, integers) {
  // Characters behind the last value needed are not judged: "3 stations" succeeds for one integer,
  // but with two the word becomes item 2 and is a bad integer.
  const row rows[] = {
      {"i", "42", "i=42 | ok"},
      {"i", "+7", "i=7 | ok"},
      {"i", "-7", "i=-7 | ok"},
      {"i", "007", "i=7 | ok"},
      {"i", "-0", "i=0 | ok"},
      {"i", "2147483647", "i=2147483647 | ok"},
      {"i", "-2147483647", "i=-2147483647 | ok"},
      {"i", "2147483648", "i=? | error 'Integer overflow while reading item 1'"},
      {"i", "-2147483648", "i=? | error 'Integer overflow while reading item 1'"},
      {"i", "00000000000000000000000012", "i=12 | ok"},
      {"i", "99999999999999999999999999", "i=? | error 'Integer overflow while reading item 1'"},
      {"i i", "1 99999999999", "i=1 i=? | error 'Integer overflow while reading item 2'"},
      // The form is checked before the size.
      {"i", "99999999999x", "i=? | error 'Bad integer for item 1 in list input'"},
      {"i", "12.5", "i=? | error 'Bad integer for item 1 in list input'"},
      {"i", "1e3", "i=? | error 'Bad integer for item 1 in list input'"},
      {"i", "12a", "i=? | error 'Bad integer for item 1 in list input'"},
      {"i", "--1", "i=? | error 'Bad integer for item 1 in list input'"},
      {"i", "1-", "i=? | error 'Bad integer for item 1 in list input'"},
      {"i", "+", "i=? | error 'Bad integer for item 1 in list input'"},
      {"i", "- 1", "i=? | error 'Bad integer for item 1 in list input'"},
      {"i", "'12'", "i=? | error 'Bad integer for item 1 in list input'"},
      {"i", "x", "i=? | error 'Bad integer for item 1 in list input'"},
      {"i i", "3 stations", "i=3 i=? | error 'Bad integer for item 2 in list input'"},
      {"i", "3 stations", "i=3 | ok"},
  };
  check_record_rows(rows);
}

// The exponent may start with e, d or just a sign, so "1.5+3" is 1500 and "1.5-2" is 0.015. A
// point counts as a mantissa even without digits: "." and ".e5" read as zero, whereas "e5" is bad.
// Values out of range are no error, in contrast to integers: they become an infinity or a zero,
// with their sign kept.
TEST(free_form_reader, reals) {
  // Half of the smallest positive double lies between the two 2.47...e-324 rows. The one ending in
  // 8 is above it and rounds up to 5e-324; the one ending in 7 is below it and becomes zero.
  // Similarly, one non-zero digit thirty places behind the point lifts 2^53 + 1 off its tie and up
  // to 2^53 + 2.
  const row rows[] = {
      {"r", "1.5E3", "r=1500 | ok"},
      {"r", "1.5d3", "r=1500 | ok"},
      {"r", "1.5+3", "r=1500 | ok"},
      {"r", "1.5e+3", "r=1500 | ok"},
      {"r", "1.5D+3", "r=1500 | ok"},
      {"r", "1.5-2", "r=0.015 | ok"},
      {"r", "2.5d-1", "r=0.25 | ok"},
      {"r", "12", "r=12 | ok"},
      {"r", "1.", "r=1 | ok"},
      {"r", ".5", "r=0.5 | ok"},
      {"r", "-.5", "r=-0.5 | ok"},
      {"r", "007.25", "r=7.25 | ok"},
      {"r", ".", "r=0 | ok"},
      {"r", "-.", "r=-0 | ok"},
      {"r", ".e5", "r=0 | ok"},
      {"r", "0.0e999999999999999999999", "r=0 | ok"},
      {"r", "-0", "r=-0 | ok"},
      {"r", "0.1", "r=0.1 | ok"},
      {"r", "-89.50", "r=-89.5 | ok"},
      {"r", "6.02214076e23", "r=6.02214076e+23 | ok"},
      {"r", "1e22", "r=1e+22 | ok"},
      {"r", "1e23", "r=1e+23 | ok"},
      {"r", "123456789012345678901234567890", "r=1.2345678901234568e+29 | ok"},
      // Ties go to the even neighbour: 2^53 + 1 and 2^53 + 3 lie halfway.
      {"r", "9007199254740993", "r=9007199254740992 | ok"},
      {"r", "9007199254740995", "r=9007199254740996 | ok"},
      {"r", "9007199254740993.000000000000000000000000000001", "r=9007199254740994 | ok"},
      {"r", "1.7976931348623157e308", "r=1.7976931348623157e+308 | ok"},
      {"r", "1.7976931348623159e308", "r=inf | ok"},
      {"r", "1e999", "r=inf | ok"},
      {"r", "-1e999", "r=-inf | ok"},
      {"r", "1e99999999999999999999999", "r=inf | ok"},
      {"r", "1e-999", "r=0 | ok"},
      {"r", "-1e-999", "r=-0 | ok"},
      {"r", "4.9e-324", "r=5e-324 | ok"},
      {"r", "2.4703282292062328e-324", "r=5e-324 | ok"},
      {"r", "2.4703282292062327e-324", "r=0 | ok"},
      {"r", "2.2250738585072011e-308", "r=2.225073858507201e-308 | ok"},
      {"r", "-INF", "r=-inf | ok"},
      {"r", "Infinity", "r=inf | ok"},
      {"r", "+inF", "r=inf | ok"},
      {"r", "NaN", "r=nan | ok"},
      {"r", "-nan", "r=-nan | ok"},
      {"r", "1.5.2", "r=? | error 'Bad real number in item 1 of list input'"},
      {"r", "n/a", "r=? | error 'Bad real number in item 1 of list input'"},
      {"r", "inf5", "r=? | error 'Bad real number in item 1 of list input'"},
      {"r", "nanx", "r=? | error 'Bad real number in item 1 of list input'"},
      {"r", "infinit", "r=? | error 'Bad real number in item 1 of list input'"},
      {"r", "infinityy", "r=? | error 'Bad real number in item 1 of list input'"},
      {"r", "in", "r=? | error 'Bad real number in item 1 of list input'"},
      {"r", "1.5e", "r=? | error 'Bad real number in item 1 of list input'"},
      {"r", "1.5e+", "r=? | error 'Bad real number in item 1 of list input'"},
      {"r", "1.5+", "r=? | error 'Bad real number in item 1 of list input'"},
      {"r", "1.5e3.0", "r=? | error 'Bad real number in item 1 of list input'"},
      {"r", "1.5e3e3", "r=? | error 'Bad real number in item 1 of list input'"},
      {"r", "1.5x", "r=? | error 'Bad real number in item 1 of list input'"},
      {"r", "1.5*2", "r=? | error 'Bad real number in item 1 of list input'"},
      {"r", "e5", "r=? | error 'Bad real number in item 1 of list input'"},
      {"r", "+", "r=? | error 'Bad real number in item 1 of list input'"},
      {"r", "+-1", "r=? | error 'Bad real number in item 1 of list input'"},
      {"r", "'1.5'", "r=? | error 'Bad real number in item 1 of list input'"},
      {"r", "0x1p3", "r=? | error 'Bad real number in item 1 of list input'"},
      // Every item counts, whatever its kind or the form of its value.
      {"i r r i", "12 NaN 5 x",
       "i=12 r=nan r=5 i=? | error 'Bad integer for item 4 in list input'"},
      {"t t r r", "abc def 1.5 x",
       "t='abc' t='def' r=1.5 r=? | error 'Bad real number in item 4 of list input'"},
  };
  check_record_rows(rows);
}

// An unquoted text runs to the next separator, with quotes inside it taken as they are. A quoted
// one may hold separators and the other kind of quote, and its own quote doubled stands for one:
// "''''" opens, takes one quote and closes. Without a closing quote the data run out, so the
// outcome is an end and the target stays unassigned.
TEST(free_form_reader, texts) {
  // The slash in "data/st1.txt 1 2" is not part of the name: the text is "data", and the slash
  // ends the list before the two reals. Digits count as a repeat only when an asterisk follows, so
  // "3stations" stays whole. After a closing quote "!x" starts the next value, while a plain
  // letter there makes the string invalid.
  const row rows[] = {
      {"t t", "405 north", "t='405' t='north' | ok"},
      {"t", "'it''s here'", "t='it's here' | ok"},
      {"t", "\"say 'hi'\"", "t='say 'hi'' | ok"},
      {"t", "'a\"b'", "t='a\"b' | ok"},
      {"t", "\"a\"\"b\"", "t='a\"b' | ok"},
      {"t", "'a, b;c/d\te'", "t='a, b;c/d\te' | ok"},
      {"t t", "'a\rb' c", "t='a\rb' t='c' | ok"},
      {"t", "''", "t='' | ok"},
      {"t", "\"\"", "t='' | ok"},
      {"t", "''''", "t=''' | ok"},
      {"t", "'abc'x", "t=? | error 'Invalid string input in item 1'"},
      {"t t", "x 'abc'y", "t='x' t=? | error 'Invalid string input in item 2'"},
      {"t", "'abc", "t=? | end"},
      {"t t", "'abc'!x", "t='abc' t='!x' | ok"},
      {"t i", "'abc'!x", "t='abc' i=? | error 'Bad integer for item 2 in list input'"},
      {"t t", "'abc',x", "t='abc' t='x' | ok"},
      {"t t", "'abc'/x", "t='abc' t=? | ok"},
      {"t", "ab'c\"", "t='ab'c\"' | ok"},
      {"t r r", "data/st1.txt 1 2", "t='data' r=? r=? | ok"},
      {"t t", "a!b ?", "t='a!b' t='?' | ok"},
      {"t", "3stations", "t='3stations' | ok"},
      {"t", "x*2", "t='x*2' | ok"},
      {"t", "*2", "t='*2' | ok"},
      {"t t", "STN1  stn1.txt", "t='STN1' t='stn1.txt' | ok"},
      {"t t r r t r", "STN1  stn1.txt  -89.50  29.25  LOCAL  0.15",
       "t='STN1' t='stn1.txt' r=-89.5 r=29.25 t='LOCAL' r=0.15 | ok"},
  };
  check_record_rows(rows);
}

// "3*7" serves three items with one value, and "2*" alone stands for two nulls. The value is
// converted once, for the kind of the item that meets it first, so every later item it serves must
// have the same kind: "2*5" into an integer and a real fails at item 2. A null has no kind, so
// "2*" passes over a real and an integer.
TEST(free_form_reader, repeat_counts) {
  // Counts run from 1 to 200000000; zero and anything larger are errors of their own, however many
  // digits are written. A sign is not allowed in a count, so "+2*5" is judged as a bad number.
  // Only the first asterisk makes a repeat: "1*2*3" is the text "2*3", but as an integer "2*2*3"
  // is bad. Repeats beyond the last item are dropped.
  const row rows[] = {
      {"i i i", "3*7", "i=7 i=7 i=7 | ok"},
      {"i i i", "2* 5", "i=? i=? i=5 | ok"},
      {"i i i", "2*,3", "i=? i=? i=3 | ok"},
      {"i i i", "2*/ 3", "i=? i=? i=? | ok"},
      {"i i i i", "3*7/ 1", "i=7 i=7 i=7 i=? | ok"},
      {"i i i", "2*7 8", "i=7 i=7 i=8 | ok"},
      {"i i i", "1 2*7", "i=1 i=7 i=7 | ok"},
      {"i i i i", "1 2*3 4*5", "i=1 i=3 i=3 i=5 | ok"},
      {"i", "2*3 4", "i=3 | ok"},
      {"i", "1*5", "i=5 | ok"},
      {"i i", "2*-3", "i=-3 i=-3 | ok"},
      {"i i i", "5 2*", "i=5 i=? i=? | ok"},
      {"i r", "2*5", "i=5 r=? | error 'Read type INTEGER where REAL was expected for item 2'"},
      {"i i r", "1 2*3",
       "i=1 i=3 r=? | error 'Read type INTEGER where REAL was expected for item 3'"},
      {"r i", "2*1.5", "r=1.5 i=? | error 'Read type REAL where INTEGER was expected for item 2'"},
      {"t i", "2*5",
       "t='5' i=? | error 'Read type CHARACTER where INTEGER was expected for item 2'"},
      {"r i", "2*", "r=? i=? | ok"},
      {"i", "0*5", "i=? | error 'Zero repeat count in item 1 of list input'"},
      {"i", "00*5", "i=? | error 'Zero repeat count in item 1 of list input'"},
      {"i", "0*", "i=? | error 'Zero repeat count in item 1 of list input'"},
      {"i i i", "1 2 0*3", "i=1 i=2 i=? | error 'Zero repeat count in item 3 of list input'"},
      {"i i", "200000000*1", "i=1 i=1 | ok"},
      {"i", "200000001*1", "i=? | error 'Repeat count overflow in item 1 of list input'"},
      {"i", "99999999999999999999*1",
       "i=? | error 'Repeat count overflow in item 1 of list input'"},
      {"r", "200000001*1", "r=? | error 'Repeat count overflow in item 1 of list input'"},
      {"r", "0000000000000000000000000*1",
       "r=? | error 'Zero repeat count in item 1 of list input'"},
      {"t", "999999999999999999*x", "t=? | error 'Repeat count overflow in item 1 of list input'"},
      {"t", "0*x", "t=? | error 'Zero repeat count in item 1 of list input'"},
      {"i", "+2*5", "i=? | error 'Bad integer for item 1 in list input'"},
      {"r", "+2*5", "r=? | error 'Bad real number in item 1 of list input'"},
      {"i", "2*x", "i=? | error 'Bad integer for item 1 in list input'"},
      {"i", "2*2*3", "i=? | error 'Bad integer for item 1 in list input'"},
      {"r r", "2*1.5", "r=1.5 r=1.5 | ok"},
      {"r r", "2*1e999", "r=inf r=inf | ok"},
      {"r r", "2*nan", "r=nan r=nan | ok"},
      {"r r r", "1 2*", "r=1 r=? r=? | ok"},
      {"t t", "2*abc", "t='abc' t='abc' | ok"},
      {"t t", "2*'a b'", "t='a b' t='a b' | ok"},
      {"t t t", "2* x", "t=? t=? t='x' | ok"},
      {"t", "1*2*3", "t='2*3' | ok"},
      {"t t", "2*'a'x", "t=? t=? | error 'Invalid string input in item 1'"},
  };
  check_record_rows(rows);
}

// Rows of whole files: line ends, records that continue, the end of the data, and where the
// next read of the file begins.
TEST(free_form_reader, records_on_a_file) {
  // A list takes as many records as it needs, skipping blank ones, and then drops the rest of the
  // record it stopped in, so the next read begins on a new line. A line end within quotes adds
  // nothing to the text: "'ab", an empty line and "cd'" give "abcd". When the last line has no LF,
  // a value may already be stored although the outcome is an end, as with "42 43" read for one
  // integer.
  const row rows[] = {
      {"i", "42\n43\n", "i=42 | ok next='43'"},
      {"i", "3 stations\nx\n", "i=3 | ok next='x'"},
      {"i", "\n   \n7\nx\n", "i=7 | ok next='x'"},
      {"i i", "1\n\n \t \n2\nx\n", "i=1 i=2 | ok next='x'"},
      {"t t r r t r", "STN1 stn1.txt\n-89.5\n29.25 LOCAL\n\n0.15 9\nx\n",
       "t='STN1' t='stn1.txt' r=-89.5 r=29.25 t='LOCAL' r=0.15 | ok next='x'"},
      {"i i", "1,\n2\nx\n", "i=1 i=2 | ok next='x'"},
      {"i i", ",\n5\n", "i=? i=5 | ok next=none"},
      {"i i i", "1\n,3\n", "i=1 i=? i=3 | ok next=none"},
      {"i i", "1 2 / 9\nx\n", "i=1 i=2 | ok next='x'"},
      {"i i i", "1 2 / 9\nx\n", "i=1 i=2 i=? | ok next='x'"},
      {"i i i", "1 / 2\n3\n", "i=1 i=? i=? | ok next='3'"},
      {"i", "2*7\n8\n", "i=7 | ok next='8'"},
      {"i i", "1 \r 2\nx\n", "i=1 i=2 | ok next='x'"},
      {"t", "'ab\ncd' \nx\n", "t='abcd' | ok next='x'"},
      {"t", "'ab\n\ncd'\nx\n", "t='abcd' | ok next='x'"},
      {"t", "'ab\n", "t=? | end next=none"},
      {"i", "\n\n", "i=? | end next=none"},
      {"i i", "1\n", "i=1 i=? | end next=none"},
      // The last line has no line end: blanks or one comma may follow the last value needed.
      {"i", "42", "i=42 | ok next=none"},
      {"i", "42   ", "i=42 | ok next=none"},
      {"i", "42 ,", "i=42 | ok next=none"},
      {"i", "42, \t", "i=42 | ok next=none"},
      {"i", "42 43", "i=42 | end next=none"},
      {"i", "42/", "i=42 | end next=none"},
      {"i", "42 x", "i=42 | end next=none"},
      {"i", "42,,", "i=42 | end next=none"},
      {"i", "x\n42", "i=? | error 'Bad integer for item 1 in list input'"},
      // A read with no items takes exactly one record, and needs its LF.
      {"", "", "| end next=none"},
      {"", "abc", "| end next=none"},
      {"", "abc\n", "| ok next=none"},
      {"", "\nx\n", "| ok next='x'"},
      {"", "a b, c / d\nx", "| ok next='x'"},
      // Only LF ends a record here: a file of lone CRs is one record.
      {"i", "1\r2\r3\r", "i=1 | end next=none"},
      {"i i i", "1\r2\r3\r", "i=1 i=2 i=3 | ok next=none"},
      {"", "a\rb\r", "| end next=none"},
  };
  const testing_support::scoped_temp_dir dir;
  for (const row& r : rows) {
    SCOPED_TRACE("items '" + std::string(r.items) + "' input '" + std::string(r.input) + "'");
    EXPECT_EQ(read_file(r.items, r.input, true), r.expected);
    // CR LF line ends read the same.
    std::string crlf;
    // Only LFs are widened; a lone CR in a row stays a separator. The expected text is the same
    // for both forms, so the CR of a line end must show neither in a quoted text nor in the line
    // after next=.
    for (const char c : r.input) crlf += c == '\n' ? "\r\n" : std::string(1, c);
    EXPECT_EQ(read_file(r.items, crlf, true), r.expected) << "with CR LF";
  }
}

// The reads of a station list one after the other on one file, as the run makes them.
TEST(free_form_reader, consecutive_reads_of_a_file) {
  const testing_support::scoped_temp_dir dir;
  const input_file file(
      "2 stations\r\nstnid filename lon lat datum conv\r\n"
      "A a.txt 1.5 2.5 MSL 0.1\r\n'B b' \"b.txt\",3,4\r\n L , -9999\r\n");
  // One record_input serves all the reads below, because the position in the file lives in it;
  // their order therefore matters.
  record_input in(file.fd());

  targets count("i");
  EXPECT_EQ(render(count, read_list(in, count.items())), "i=2 | ok");
  // An empty list still takes one record, which is how the line of column names is passed over.
  targets none("");
  EXPECT_EQ(render(none, read_list(in, none.items())), "| ok");
  targets first("t t r r t r");
  EXPECT_EQ(render(first, read_list(in, first.items())),
            "t='A' t='a.txt' r=1.5 r=2.5 t='MSL' r=0.1 | ok");
  // The record of 'B b' has only four values, so the datum "L" and -9999 come from the line after
  // it.
  targets second("t t r r t r");
  EXPECT_EQ(render(second, read_list(in, second.items())),
            "t='B b' t='b.txt' r=3 r=4 t='L' r=-9999 | ok");
  targets third("t t r r t r");
  // The data are used up, so no target changes and the outcome is an end; the empty read after it
  // reports an end as well.
  EXPECT_EQ(render(third, read_list(in, third.items())), "t=? t=? r=? r=? t=? r=? | end");
  EXPECT_TRUE(in.at_end());
  EXPECT_EQ(render(none, read_list(in, none.items())), "| end");
}

TEST(free_form_reader, text_lengths) {
  struct text_row {
    std::size_t length;
    std::string_view items;
    std::string_view input;
    std::string_view expected;
  };
  // Doubled quotes are joined before the cut: "'ab''cdef'" is ab'cdef, and its first three
  // characters are ab'. A target of length zero still uses up its value, so in "x 2*y 7" the 7
  // reaches the integer, and a zero repeat count is still reported.
  const text_row rows[] = {
      {3, "t", "abcdef", "t='abc' | ok"},
      {3, "t", "'ab''cdef'", "t='ab'' | ok"},
      {5, "t", "'ab'", "t='ab' | ok"},
      {3, "t t", "2*'abcdef'", "t='abc' t='abc' | ok"},
      {0, "t t t i", "x 2*y 7", "t='' t='' t='' i=7 | ok"},
      {0, "t", "0*y", "t='' | error 'Zero repeat count in item 1 of list input'"},
  };
  for (const text_row& r : rows) {
    SCOPED_TRACE(r.input);
    targets t(r.items, r.length);
    record_input in(r.input);
    EXPECT_EQ(render(t, read_list(in, t.items())), r.expected);
  }

  // A repeated text reaches a longer text in full.
  std::array<char, 3> shorter;
  std::array<char, 6> longer;
  const list_item items[] = {std::span<char>(shorter), std::span<char>(longer)};
  // The first target takes 3 of the 8 characters and the second 6, so the repeated value must not
  // be kept at the length of the target that met it first.
  record_input in("2*abcdefgh");
  EXPECT_TRUE(read_list(in, items));
  EXPECT_EQ(std::string_view(shorter.data(), shorter.size()), "abc");
  EXPECT_EQ(std::string_view(longer.data(), longer.size()), "abcdef");
}

/// A value of ten megabytes, letters now and then among x's.
std::string ten_megabyte_value() {
  std::string value(10'000'000, 'x');
  // A marker every 997 characters makes lost, doubled or shifted blocks visible. As 997 is 38 * 26
  // + 9, each marker is nine letters on from the one before: a, j, s, b and so on through all 26
  // letters.
  for (std::size_t i = 0; i < value.size(); i += 997) value[i] = static_cast<char>('a' + i % 26);
  return value;
}

// A text longer than its target keeps the target's length of it, quoted or not, repeated or not,
// up to values of ten megabytes.
TEST(free_form_reader, text_longer_than_its_target) {
  // 130 characters for a target of 120: all of the a's and b's fit, and the c's fall away.
  const std::string value = std::string(100, 'a') + std::string(20, 'b') + std::string(10, 'c');
  const std::string huge = ten_megabyte_value();
  const std::string head = huge.substr(0, station_text);
  const struct {
    std::string input;
    std::string_view kinds;
    std::string expected;
  } rows[] = {
      {value, "t", std::string(100, 'a') + std::string(20, 'b')},
      {"'" + value + "'", "t", std::string(100, 'a') + std::string(20, 'b')},
      {huge + " 5", "t i", head},
      {"'" + huge + "' 5", "t i", head},
      {"2*" + huge + " 5", "t t i", head},
  };
  for (const auto& row : rows) {
    // Three characters tell the rows apart without putting ten megabytes into a failure message.
    SCOPED_TRACE(row.input.substr(0, 3));
    targets t(row.kinds);
    record_input in(row.input);
    // Success also shows that the cut-off part was skipped: if reading went on inside the long
    // value, its x's would meet the integer item and be a bad integer instead of the 5.
    EXPECT_TRUE(read_list(in, t.items()));
    EXPECT_EQ(t.text(0), row.expected);
  }
}

TEST(free_form_reader, ten_megabyte_value_read_from_a_file) {
  const std::string value = ten_megabyte_value();
  // Into a target as long as the value, through a file read in blocks, with a line end inside.
  const testing_support::scoped_temp_dir dir;
  const input_file file("'" + value.substr(0, 5'000'000) + "\r\n" + value.substr(5'000'000) +
                        "'\n");
  record_input in(file.fd());
  // One character longer than the value, so that the last one must turn from '#' into a blank. The
  // CR LF in the middle of the quoted text adds nothing to it.
  std::string target(value.size() + 1, '#');
  const list_item item[] = {std::span<char>(target)};
  EXPECT_TRUE(read_list(in, item));
  EXPECT_EQ(target, value + " ");
}

TEST(free_form_reader, megabyte_mantissas_round_correctly) {
  const std::string zeros(1'000'000, '0');
  struct real_row {
    std::string input;
    double expected;
  };
  // The exponents undo the zeros: "0.", a million zeros and "15e1000001" is 15 * 10^-1000002 *
  // 10^1000001, or 1.5. A million sevens with e-999990 leave ten digits before the point,
  // 7777777777.77..., so neither a long mantissa nor a large exponent decides overflow by itself.
  const real_row rows[] = {
      // 2^53 + 1 is a tie and goes to the even 2^53; any non-zero digit far behind tips it up.
      {"9007199254740993" + zeros + "e-1000000", 0x1p+53},
      {"9007199254740993" + zeros + "1e-1000001", 0x1.0000000000001p+53},
      {"9007199254740993." + zeros + "1", 0x1.0000000000001p+53},
      {"-9007199254740993." + zeros, -0x1p+53},
      {zeros + "1.5", 1.5},
      {"0." + zeros + "15e1000001", 1.5},
      {"." + std::string(1'000'000, '9'), 1.0},
      {"0.1" + std::string(1'000'000, '0'), 0x1.999999999999ap-4},
      {std::string(1'000'000, '1'), std::numeric_limits<double>::infinity()},
      {"-" + std::string(1'000'000, '7') + "e-999990", -0x1.cf977871c71c7p+32},
      {"0." + zeros + "1", 0.0},
  };
  for (const real_row& r : rows) {
    SCOPED_TRACE(r.input.substr(0, 20));
    double value = 0;
    // The item refers to value, so the read stores its result there.
    const list_item item[] = {value};
    record_input in(r.input);
    EXPECT_TRUE(read_list(in, item));
    // Bits are compared because the nearest double is required, with no tolerance, and so that the
    // sign of a zero would count.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(value), std::bit_cast<std::uint64_t>(r.expected))
        << shortest(value) << " vs " << shortest(r.expected);
  }
}

TEST(free_form_reader, long_repeat_runs_through_many_items) {
  std::vector<std::int32_t> values(1000, 0);
  // Each item refers to one element of values, which must not be resized while the items are in
  // use.
  std::vector<list_item> items(values.begin(), values.end());
  // This is the largest count allowed. A thousand items take a thousand of the repeats and the
  // remaining 199999000 are dropped without an error.
  record_input in("200000000*7");
  EXPECT_TRUE(read_list(in, items));
  EXPECT_EQ(std::count(values.begin(), values.end(), 7), 1000);
}

/// A small deterministic generator, so that a failing round can be replayed.
class generator {
 public:
  // Gives a number from 0 to bound - 1; a bound of zero would divide by zero.
  std::uint32_t next(std::uint32_t bound) {
    state_ = state_ * 6364136223846793005u + 1442695040888963407u;
    // The shift keeps the upper 31 bits, since the low bits of a generator that wraps at a power
    // of two repeat after short periods. The wrap of the unsigned state is well defined.
    return static_cast<std::uint32_t>(state_ >> 33) % bound;
  }

 private:
  // A fixed start, so each test that makes its own generator sees the same sequence whatever ran
  // before it.
  std::uint64_t state_ = 0x2545f4914f6cdd1du;
};

// Any bytes read as any list: the read ends, stays in bounds (the sanitizer build checks), and
// reads a record the same whether it comes from memory or from a file.
TEST(free_form_reader, arbitrary_bytes) {
  constexpr std::string_view alphabet = "0123456789 ,;/'\"*+-.eEdDiInNfFaAtTyYx!\r\t";
  constexpr std::string_view kinds = "irt";
  const testing_support::scoped_temp_dir dir;
  generator g;
  for (int round = 0; round < 3000; ++round) {
    std::string bytes(g.next(40), ' ');
    for (char& c : bytes) {
      // One character in five is any byte at all, NUL and LF included; the others come from the
      // alphabet, so that many inputs resemble numbers, repeats and quoted texts.
      c = g.next(5) == 0 ? static_cast<char>(g.next(256)) : alphabet[g.next(alphabet.size())];
    }
    std::string items(g.next(7), ' ');
    for (char& c : items) c = kinds[g.next(3)];
    // The generator state carries over between rounds, so replaying a round means running the ones
    // before it too.
    SCOPED_TRACE("round " + std::to_string(round));

    targets t(items, 5);
    record_input in(bytes);
    const read_result result = read_list(in, t.items());
    // An error names an item of the list, counted from 1, and has a message; a success or an end
    // leaves the item number at 0. An empty list can therefore not give an error here.
    if (result.kind == read_outcome::error) {
      EXPECT_GE(result.item, 1);
      EXPECT_LE(result.item, static_cast<int>(items.size()));
      EXPECT_NE(result.msg, message_id::none);
    } else {
      EXPECT_EQ(result.item, 0);
    }

    // A file line is the same record, once its own line ends are taken out.
    if (round % 5 == 0 && bytes.find('\n') == std::string::npos &&
        bytes.find('\r') == std::string::npos) {
      // The text length 5 must match that of t above, or the two renderings could differ only in
      // where their texts are cut.
      EXPECT_EQ(read_file(items, bytes + "\n", false, 5), render(t, result));
    }
  }
}

/// Reads every record of a file holding `bytes` in blocks of `block` bytes, each rendered on a
/// line of its own, up to the first read that does not succeed.
std::string read_records(std::string_view kinds, std::string_view bytes, std::size_t block) {
  const input_file file(bytes);
  record_input in(file.fd(), block);
  std::string out;
  for (;;) {
    // New targets for each read, so a value from an earlier record cannot pass for one assigned by
    // this read.
    targets t(kinds, 8);
    const read_result result = read_list(in, t.items());
    out += render(t, result) + "\n";
    // The failing read is rendered before the return, so its partly assigned targets and its
    // message are compared as well.
    if (!result) return out;
  }
}

// A value that ends in view is taken whole; a block of 2 bytes never holds a value and the
// character that ends it, so there every value is read character by character. Both give the
// same targets and results, for values of every form and their separators.
TEST(free_form_reader, values_taken_whole_read_as_character_by_character) {
  const std::string_view separators[] = {" ", "  ", "\t", ",", " , ", "\r", "\n", "\r\n", "/"};
  const std::string_view texts[] = {"STN00001", "stn 1.txt", "NAVD88", "'a b'",   "\"q\"",
                                    "a*b",      "12*",       "x!y",    "\x01\xff"};
  constexpr std::string_view kinds = "irt";
  const testing_support::scoped_temp_dir dir;
  generator g;
  // Takes the generator by reference, so each digit advances the one sequence. A count of zero
  // gives an empty text, which lets numbers without digits arise.
  const auto digits = [&g](std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += static_cast<char>('0' + g.next(10));
    return text;
  };
  for (int round = 0; round < 2000; ++round) {
    std::string bytes;
    // One to eight values meet lists of one to seven items, so some reads need several records and
    // others leave values over.
    const std::uint32_t values = 1 + g.next(8);
    for (std::uint32_t v = 0; v < values; ++v) {
      switch (g.next(4)) {
        case 0:
          bytes += texts[g.next(std::size(texts))];
          break;
        case 1:  // a repeat
          // The count is 0 to 3 and up to two digits follow, so zero counts and repeated nulls
          // occur beside plain repeats.
          bytes += std::to_string(g.next(4)) + "*" + digits(g.next(3));
          break;
        default: {  // a number: a sign, digits, a point and digits, an exponent
          const std::uint32_t sign = g.next(6);
          if (sign == 0) bytes += '-';
          if (sign == 1) bytes += '+';
          // Usually up to 3 digits, but in one case of five up to 24, enough to overflow an
          // integer.
          bytes += digits(g.next(g.next(5) == 0 ? 25 : 4));
          if (g.next(2) == 0) bytes += "." + digits(g.next(5));
          if (g.next(8) == 0) bytes += "e-" + digits(1 + g.next(2));
          break;
        }
      }
      bytes += separators[g.next(std::size(separators))];
    }
    std::string items(1 + g.next(7), ' ');
    for (char& c : items) c = kinds[g.next(3)];
    SCOPED_TRACE("items '" + items + "' input '" + bytes + "'");
    // No expected text is written down: the two block sizes check each other, read by read, until
    // the first one that does not succeed.
    EXPECT_EQ(read_records(items, bytes, record_input::min_block_size),
              read_records(items, bytes, record_input::default_block_size));
  }
}

}  // namespace
}  // namespace textio
