// SPDX-License-Identifier: Apache-2.0
#include "textio/fixed_reader.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>

namespace textio {
namespace {

using namespace std::string_view_literals;

struct row {
  std::string_view input;
  std::string_view expected;
};

constexpr std::int32_t unset = 4242;

/// "=12", or the error's message; an error must leave the target as it was.
std::string read_rendered(std::string_view record) {
  std::int32_t target = unset;
  const read_result result = read_i10(record, target);
  std::string out;
  if (result) {
    out += '=';
    out += std::to_string(target);
    return out;
  }
  EXPECT_EQ(target, unset) << "changed by an error";
  EXPECT_EQ(result.kind, read_outcome::error);
  out += "error '";
  out += format_message(result);
  out += '\'';
  return out;
}

TEST(fixed_reader, i10_field) {
  const row rows[] = {
      {"12", "=12"},
      {"01", "=1"},
      {"  7", "=7"},
      {"1 2", "=12"},
      {"12      ", "=12"},
      {"", "=0"},
      {"          ", "=0"},
      {"+7", "=7"},
      {"-7", "=-7"},
      {"- 7", "=-7"},
      {"-   ", "=0"},
      {"   -  1  ", "=-1"},
      {"0000000012", "=12"},
      {"-0", "=0"},
      {"-", "error 'Bad value during integer read'"},
      {"   +", "error 'Bad value during integer read'"},
      // The sign closes the 10-character field; the digit after it lies outside.
      {"         -5", "error 'Bad value during integer read'"},
      {"7-", "error 'Bad value during integer read'"},
      {"+-1", "error 'Bad value during integer read'"},
      {"1.5", "error 'Bad value during integer read'"},
      {"1,234", "error 'Bad value during integer read'"},
      {"\t7", "error 'Bad value during integer read'"},
      {"7\t", "error 'Bad value during integer read'"},
      {"1/2", "error 'Bad value during integer read'"},
      {"a", "error 'Bad value during integer read'"},
      {"2147483647", "=2147483647"},
      {"-2147483647", "=-214748364"},
      {"2147483648", "error 'Value overflowed during integer read'"},
      {"9999999999", "error 'Value overflowed during integer read'"},
      // Eleven characters: the field holds the first ten.
      {"-2147483648", "=-214748364"},
      {"12345678901", "=1234567890"},
      {"          5", "=0"},
      // A NUL ends the number; what follows it is never looked at.
      {"12\0"
       "3"sv,
       "=12"},
      {"12\0x"sv, "=12"},
      {"\0"
       "5"sv,
       "=0"},
      {"-\0"
       "5"sv,
       "=0"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.input);
    EXPECT_EQ(read_rendered(r.input), r.expected);
  }
}

}  // namespace
}  // namespace textio
