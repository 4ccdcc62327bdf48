#include "console/posix/Utf8.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace orx {
namespace {

using Status = Utf8Character::Status;

TEST(Utf8, DecodesTheFrontCharacterOrSaysWhyNot) {
  struct Case {
    std::string_view bytes;
    Status status;
    char32_t character;
    std::size_t length;
  };
  const Case cases[] = {
      {"A tail", Status::complete, U'A', 1},
      {"\xC3\x89tude", Status::complete, U'\u00C9', 2},
      {"\xE2\x95\x94", Status::complete, U'\u2554', 3},
      {"\xF0\x9F\x98\x80", Status::complete, U'\U0001F600', 4},
      {"\xE2\x95", Status::incomplete, 0, 2},
      {"\xF0", Status::incomplete, 0, 1},
      {"\x80", Status::invalid, 0, 1},             // a continuation byte cannot lead
      {"\xC0\x80", Status::invalid, 0, 1},         // C0 and C1 begin only overlong forms
      {"\xF5\x80\x80\x80", Status::invalid, 0, 1},  // past U+10FFFF
      {"\xE2Z", Status::invalid, 0, 1},            // broken off: the lead alone is refused
      {"\xE2\x95Z", Status::invalid, 0, 2},
      {"\xE0\x80\x80", Status::invalid, 0, 3},     // overlong
      {"\xED\xA0\x80", Status::invalid, 0, 3},     // a surrogate
      {"\xF4\x90\x80\x80", Status::invalid, 0, 4},  // past U+10FFFF
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.bytes)));
    const Utf8Character decoded = decodeUtf8(c.bytes);
    EXPECT_EQ(decoded.status, c.status);
    EXPECT_EQ(decoded.length, c.length);
    if (c.status == Status::complete) {
      EXPECT_EQ(decoded.character, c.character);
    }
  }
}

}  // namespace
}  // namespace orx
