/*
 * Checks the code page 437 tables in three directions: from glyph to Unicode, from a typed
 * character back to a glyph, and from glyph to the UTF-8 text shown. Known pairs fix single
 * entries, and a pass over all 256 glyphs rules out duplicates.
 */
#include "console/posix/Cp437.hpp"

#include <gtest/gtest.h>

#include <set>

namespace orx {
namespace {

TEST(Cp437, GlyphsAreTheirStandardUnicodeCharacters) {
  struct Case {
    std::uint8_t glyph;
    char32_t character;
  };
  for (const Case c : {Case{1, 0x263A}, {2, 0x263B}, {7, 0x2022}, {16, 0x25BA}, {27, 0x2190}, {31, 0x25BC},
                       {'A', 'A'}, {127, 0x2302}, {128, 0x00C7}, {158, 0x20A7}, {176, 0x2591}, {186, 0x2551},
                       {187, 0x2557}, {188, 0x255D}, {196, 0x2500}, {200, 0x255A}, {201, 0x2554}, {205, 0x2550},
                       {219, 0x2588}, {224, 0x03B1}, {225, 0x00DF}, {254, 0x25A0}, {255, 0x00A0}}) {
    EXPECT_EQ(cp437ToUnicode(c.glyph), c.character) << int(c.glyph);
  }
}

TEST(Cp437, EveryGlyphIsADifferentCharacterAndTheHighOnesAreTypedBack) {
  std::set<char32_t> characters;
  for (int glyph = 0; glyph < 256; ++glyph) characters.insert(cp437ToUnicode(static_cast<std::uint8_t>(glyph)));
  EXPECT_EQ(characters.size(), 256u);
  // The way back is asked of the upper half only, since the pictures of glyphs below 32 are not
  // typed back as control codes.
  for (int glyph = 128; glyph < 256; ++glyph) {
    EXPECT_EQ(unicodeToCp437(cp437ToUnicode(static_cast<std::uint8_t>(glyph))), glyph);
  }
  EXPECT_EQ(unicodeToCp437(U'z'), 'z');
  EXPECT_EQ(unicodeToCp437(0x263A), std::nullopt) << "typing a picture of a control code is no Ctrl key";
  EXPECT_EQ(unicodeToCp437(0x20AC), std::nullopt);
}

TEST(Cp437, BlanksShowAsASpaceAndOthersAsUtf8) {
  // Glyph 255 maps to the no-break space, 0x00A0, yet is shown as an ordinary one.
  for (const std::uint8_t blank : {0, 32, 255}) EXPECT_EQ(cp437DisplayUtf8(blank), " ");
  EXPECT_EQ(cp437DisplayUtf8(1), "\xE2\x98\xBA");
  EXPECT_EQ(cp437DisplayUtf8(130), "\xC3\xA9");
  EXPECT_EQ(cp437DisplayUtf8('~'), "~");
}

}  // namespace
}  // namespace orx
