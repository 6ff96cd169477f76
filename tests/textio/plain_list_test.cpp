/*
 * Checks that a fast path for reading one record into typed targets either gives exactly what the
 * full reader gives or refuses the record. Each comparison fills two fresh sets of targets, one by
 * each way, and compares them as text. A table fixes which records are taken and how many items
 * they fill, and random records then look for disagreement.
 */
#include "textio/plain_list.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <string>

#include "textio/free_form_reader.h"

namespace {

// The fields start at -1, so an item that a short record does not reach still shows as untouched.
struct targets {
  std::int32_t hour = -1;
  double hs = -1;
  double tm = -1;
  std::int32_t dir = -1;
  double tp = -1;
  double watlev = -1;
};

// Doubles go in as bit patterns, so 0.0 and -0.0 differ and no rounding in the text can hide a
// difference.
std::string render(const targets& t) {
  return std::to_string(t.hour) + " " + std::to_string(std::bit_cast<std::uint64_t>(t.hs)) + " " +
         std::to_string(std::bit_cast<std::uint64_t>(t.tm)) + " " + std::to_string(t.dir) + " " +
         std::to_string(std::bit_cast<std::uint64_t>(t.tp)) + " " +
         std::to_string(std::bit_cast<std::uint64_t>(t.watlev));
}

textio::read_result read_full(targets& t, const std::string& record) {
  const textio::list_item items[] = {t.hour, t.hs, t.tm, t.dir, t.tp, t.watlev};
  textio::record_input source(record);
  return textio::read_list(source, items);
}

/// Reads `record` both ways and expects the same targets and the same outcome.
void expect_same_as_full_read(const std::string& record) {
  SCOPED_TRACE(record);
  targets fast;
  const textio::list_item fast_items[] = {fast.hour, fast.hs, fast.tm,
                                          fast.dir,  fast.tp, fast.watlev};
  const std::size_t count = textio::read_plain_list(record, fast_items);
  targets full;
  const textio::read_result result = read_full(full, record);
  if (count == textio::not_plain) {
    // The full read that follows leaves the targets as if the fast path had never run.
    static_cast<void>(read_full(fast, record));
  } else {
    // A count below 6 means the record ran out: " 1 2" fills two items, and the full reader must
    // then report end.
    EXPECT_EQ(result.kind, count == 6 ? textio::read_outcome::success : textio::read_outcome::end);
  }
  // After a refusal this also catches a value that the fast path left behind, wherever the full
  // read stops before overwriting it.
  EXPECT_EQ(render(fast), render(full));
}

TEST(plain_list, common_lines_take_the_fast_path) {
  const struct {
    std::string_view record;
    std::size_t count;
  } rows[] = {
      {" 13 1.25 6.0 270 8.5 0.42", 6},
      {"13 1.25 6.0 270 8.5", 5},
      {"\t0 -0.99 .5 0 7. -0.0  ", 6},
      {" 13 1.25 6.0 270 8.5 0.42 extra, values/", 6},
      {"", 0},
      {" 1 2", 2},
      {"13 1.25 6.0 270.0 8.5", textio::not_plain},
      {"13,1.25 6.0 270 8.5", textio::not_plain},
      {"13 1.5e2 6.0 270 8.5", textio::not_plain},
      {"+13 1.25 6.0 270 8.5", textio::not_plain},
      {"2147483648 1 1 1 1", textio::not_plain},
      {"13 1.2345678901234567 6.0 270 8.5", textio::not_plain},
      {"13 1.25 6.0 270 8.5 0.42x", textio::not_plain},
      {"13 - 6.0 270 8.5", textio::not_plain},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.record);
    targets t;
    const textio::list_item items[] = {t.hour, t.hs, t.tm, t.dir, t.tp, t.watlev};
    EXPECT_EQ(textio::read_plain_list(row.record, items), row.count);
    expect_same_as_full_read(std::string(row.record));
  }
}

TEST(plain_list, agrees_with_the_full_reader_on_random_lines) {
  std::mt19937_64 random(20101215);
  const std::string_view pieces[] = {"0", "1", "5", "9",       "00",       "270",
                                     ".", "-", "+", " ",       "  ",       "\t",
                                     ",", "/", "e", "1234567", "0.000001", "999999999"};
  for (int n = 0; n < 20000; ++n) {
    std::string record;
    const int length = static_cast<int>(random() % 24);
    // Neighbouring pieces join, so "999999999" then "9" makes an integer too large for int32; a
    // length of 0 leaves the record empty.
    for (int i = 0; i < length; ++i) record += pieces[random() % std::size(pieces)];
    expect_same_as_full_read(record);
  }
}

}  // namespace
