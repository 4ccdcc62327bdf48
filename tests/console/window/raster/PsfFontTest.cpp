/*
 * Tests PsfFont::load and the glyphs it hands out by code page 437 code. The fonts are built in
 * memory by TestFont, sometimes damaged on purpose, written to a temporary directory and loaded
 * from there as real files. Marked glyphs carry their own code in one row, so a glyph found under
 * the wrong code shows up as a difference. The refusal tests compare the whole FontError text,
 * file name included.
 */
#include "console/window/PsfFont.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "TestFonts.hpp"
#include "console/posix/Cp437.hpp"
#include "support/TempDirectory.hpp"

namespace orx {
namespace {

using testing::codePageFont;
using testing::markedGlyph;
using testing::TestFont;

// Copies the rows into a vector, so that glyphs compare by content and a mismatch is printed byte
// by byte.
std::vector<std::uint8_t> glyphOf(const PsfFont& font, std::uint8_t code) {
  const auto rows = font.glyph(code);
  return {rows.begin(), rows.end()};
}

// Code 0 is blank in a font with a table; every other code shows its own marked glyph.
void expectMarkedGlyphsInCodeOrder(const PsfFont& font, int height) {
  // A failed ASSERT leaves only this helper, not the test that called it. It stops here because
  // the glyph comparisons below would all fail on a wrong height.
  ASSERT_EQ(font.height(), height);
  EXPECT_EQ(glyphOf(font, 0), std::vector<std::uint8_t>(static_cast<std::size_t>(height), 0));
  for (int code = 1; code < 256; ++code) {
    EXPECT_EQ(glyphOf(font, static_cast<std::uint8_t>(code)), markedGlyph(height, static_cast<std::uint8_t>(code)))
        << "code " << code;
  }
}

// GoogleTest builds a new fixture for each test, so every test writes into its own directory.
class PsfFontLoad : public ::testing::Test {
 protected:
  std::filesystem::path write(const std::string& name, const std::string& bytes) const {
    directory.write(name, bytes);
    return directory.path() / name;
  }
  testing::TempDirectory directory;
};

TEST_F(PsfFontLoad, Psf1WithATableGzipCompressed) {
  const auto file = directory.path() / "table.psf.gz";
  testing::writeGzipFile(file, codePageFont(16, true).psf1());
  expectMarkedGlyphsInCodeOrder(PsfFont::load(file), 16);
}

TEST_F(PsfFontLoad, FontsWithoutATableAreInCodePageOrderIncludingCodeZero) {
  TestFont psf2 = codePageFont(8, false);
  // The two fonts differ in height as well as format, so the expected glyphs take their height
  // from the loaded font.
  for (const auto& [name, bytes] : {std::pair{"plain1.psf", codePageFont(14, false).psf1()},
                                    std::pair{"plain2.psf", psf2.psf2()}}) {
    SCOPED_TRACE(name);
    const PsfFont font = PsfFont::load(write(name, bytes));
    // Starts at 0, unlike expectMarkedGlyphsInCodeOrder: without a table the stored position alone
    // decides, so code 0 shows its marked glyph instead of a blank one.
    for (int code = 0; code < 256; ++code) {
      EXPECT_EQ(glyphOf(font, static_cast<std::uint8_t>(code)), markedGlyph(font.height(), static_cast<std::uint8_t>(code)));
    }
  }
}

// Glyphs stored in reverse, each with a look-alike character listed before its own, and a sequence
// naming 'A' on the first stored glyph: only single characters choose a code's glyph.
TestFont reversedFontWithAliasesAndSequences(int height) {
  TestFont font{.height = height, .glyphs = {}, .characters = {}, .sequences = {}};
  for (int stored = 0; stored < 256; ++stored) {
    // Stored glyph 0 belongs to code 255 and stored glyph 190 to code 65, 'A'. A loader that went
    // by position instead of the table would return the wrong glyph for every code.
    const auto code = static_cast<std::uint8_t>(255 - stored);
    font.glyphs.push_back(markedGlyph(height, code));
    // The look-alike comes from the private use area, for example U+E041 for 'A', so a loader that
    // read just the first character of each entry would not find 'A' at all.
    font.characters.push_back({static_cast<char32_t>(0xE000 + code), cp437ToUnicode(code)});
  }
  // Both sequences belong to stored glyph 0, which is the glyph of code 255. If the first
  // character of a sequence counted as a name, 'A' or 'B' could be drawn with that glyph.
  font.sequences = {{{U'A', 0x0301}, {U'B', 0x0308}}};
  return font;
}

// The same font goes through both formats because their tables are encoded differently: UTF-8 in
// PSF2, 16-bit words in PSF1.
TEST_F(PsfFontLoad, TheUnicodeTableChoosesEachCodesGlyph) {
  const TestFont font = reversedFontWithAliasesAndSequences(16);
  {
    SCOPED_TRACE("PSF2");
    expectMarkedGlyphsInCodeOrder(PsfFont::load(write("reversed2.psf", font.psf2())), 16);
  }
  {
    SCOPED_TRACE("PSF1");
    expectMarkedGlyphsInCodeOrder(PsfFont::load(write("reversed1.psf", font.psf1())), 16);
  }
}

TEST_F(PsfFontLoad, Psf1Of512GlyphsFindsGlyphsInTheUpperHalf) {
  TestFont font = codePageFont(16, true);
  // The filler glyphs push the real ones to positions 256 to 511, so 'A' is stored at 256 + 65 =
  // 321. Glyphs and character lists are matched by index, so both need the same number of entries
  // put in front.
  font.glyphs.insert(font.glyphs.begin(), 256, std::vector<std::uint8_t>(16, 0xAA));
  font.characters.insert(font.characters.begin(), 256, std::vector<char32_t>{});
  expectMarkedGlyphsInCodeOrder(PsfFont::load(write("wide.psf", font.psf1())), 16);
}

TEST_F(PsfFontLoad, NoBreakSpaceFallsBackToTheSpaceGlyph) {
  TestFont font = codePageFont(16, true);
  // Takes the no-break space away from glyph 255 by giving it a private use character instead.
  // Code 255 then has no entry of its own, yet the font must load and show the space glyph there.
  font.characters[255] = {0xE0FF};
  const PsfFont loaded = PsfFont::load(write("nonbsp.psf", font.psf2()));
  EXPECT_EQ(glyphOf(loaded, 255), markedGlyph(16, ' '));
}

TEST(DefaultFont, HasAGlyphForEveryCode) {
  // The font comes from a system package, so a machine without it skips the test instead of
  // failing.
  if (!std::filesystem::exists(defaultFontFile())) {
    GTEST_SKIP() << defaultFontFile() << " is missing (package " << defaultFontPackage << ")";
  }
  const PsfFont font = PsfFont::load(defaultFontFile());
  EXPECT_EQ(font.height(), 16);
  const auto blank = std::vector<std::uint8_t>(16, 0x00);
  EXPECT_EQ(glyphOf(font, ' '), blank);
  EXPECT_EQ(glyphOf(font, 0), blank);
  EXPECT_EQ(glyphOf(font, 0xDB), std::vector<std::uint8_t>(16, 0xFF)) << "full block";
  EXPECT_NE(glyphOf(font, 'A'), blank);
  EXPECT_NE(glyphOf(font, 0x01), glyphOf(font, 0x02)) << "the two smileys";
}

// The bytes come from a function, so each broken font is built only when its own test runs. The
// problem is the part of the message that follows the file name and a colon.
struct BadFontCase {
  const char* name;
  std::function<std::string()> bytes;
  std::string problem;
};

// A PSF2 font's bytes with one 32-bit header field (by byte offset) set to `value`.
std::string psf2WithField(std::size_t offset, std::uint32_t value) {
  std::string bytes = codePageFont(16, true).psf2();
  // PSF2 header fields are little-endian, so byte i takes bits 8 * i and up: the value 16 is
  // stored as 10 00 00 00 in hexadecimal.
  for (int i = 0; i < 4; ++i) bytes[offset + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i) & 0xFF);
  return bytes;
}

// The number of removed bytes must not exceed the size, or the unsigned subtraction wraps round
// and resize is asked for a huge length.
std::string cutShort(std::string bytes, std::size_t removed) {
  bytes.resize(bytes.size() - removed);
  return bytes;
}

// Empties the table entries but keeps the glyphs, so the stored glyph is still there and only its
// name is missing.
std::string withoutCharacters(std::vector<std::uint8_t> codes) {
  TestFont font = codePageFont(16, true);
  for (std::uint8_t code : codes) font.characters[code].clear();
  return font.psf2();
}

// Byte offsets into the header that TestFont::psf2 writes; they have to change together with the
// order of the fields there.
constexpr std::size_t psf2Width = 28, psf2Height = 24, psf2GlyphSize = 20, psf2HeaderSize = 8, psf2Length = 16;

// The cut sizes stop just short of what the header promises: 4 header bytes and 255 of 256 glyphs
// in PSF1, or 31 of the 32 header bytes in PSF2. When more than four codes lack a glyph, the
// message names the first four and counts the rest, so six missing codes end in "and 2 more".
const BadFontCase badFonts[] = {
    {"Empty", [] { return std::string(); }, "not a PSF font file"},
    {"Text", [] { return std::string("STARTFONT 2.1\n"); }, "not a PSF font file"},
    {"Psf1HeaderCut", [] { return std::string("\x36\x04\x02", 3); }, "truncated header"},
    {"Psf1GlyphDataCut", [] { return codePageFont(16, false).psf1().substr(0, 4 + 255 * 16); }, "truncated glyph data"},
    {"Psf1TableCut", [] { return cutShort(codePageFont(16, true).psf1(), 1); }, "truncated Unicode table"},
    {"Psf1TooLow", [] { return codePageFont(6, false).psf1(); }, "glyphs are 6 pixels high; the window draws 8 to 32"},
    {"Psf2HeaderCut", [] { return codePageFont(16, true).psf2().substr(0, 31); }, "truncated header"},
    {"Psf2HeaderSizePastTheEnd", [] { return psf2WithField(psf2HeaderSize, 1u << 20); }, "truncated header"},
    {"Psf2GlyphDataCut", [] { return codePageFont(16, false).psf2().substr(0, 32 + 100 * 16); }, "truncated glyph data"},
    {"Psf2TableCut", [] { return cutShort(codePageFont(16, true).psf2(), 1); }, "truncated Unicode table"},
    {"Psf2HugeGlyphCount", [] { return psf2WithField(psf2Length, 0xFFFFFFFF); }, "truncated glyph data"},
    {"Psf2TooWide", [] { return psf2WithField(psf2Width, 16); }, "too wide: glyphs are 16 pixels wide; the window draws 8"},
    {"Psf2TooNarrow", [] { return psf2WithField(psf2Width, 6); }, "too narrow: glyphs are 6 pixels wide; the window draws 8"},
    {"Psf2TooHigh", [] { return psf2WithField(psf2Height, 33); }, "glyphs are 33 pixels high; the window draws 8 to 32"},
    {"Psf2GlyphSizeUnlikeHeight", [] { return psf2WithField(psf2GlyphSize, 32); },
     "glyph size 32 does not fit glyphs of 8 x 16"},
    {"Psf2TableNotUtf8",
     [] {
       TestFont font = codePageFont(16, true);
       // U+00E9 takes two bytes in UTF-8, C3 A9. The table starts after 32 header bytes and 256
       // glyphs of 16 bytes, so the assignment below hits the first of the two.
       font.characters[0] = {0xE9};
       std::string bytes = font.psf2();
       bytes[32 + 256 * 16] = '\x80';  // a continuation byte where a character starts
       return bytes;
     },
     "Unicode table is not UTF-8"},
    {"OneCodeWithoutGlyph", [] { return withoutCharacters({0xDB}); }, "no glyph for code page 437 code 0xDB"},
    {"ManyCodesWithoutGlyphs", [] { return withoutCharacters({1, 2, 3, 4, 5, 0x7F}); },
     "no glyph for code page 437 codes 0x01, 0x02, 0x03, 0x04 and 2 more"},
    {"TooFewGlyphsWithoutATable",
     [] {
       TestFont font = codePageFont(16, false);
       // Without a table a code is its stored position, so 250 glyphs cover codes 0 to 249 and
       // leave 0xFA to 0xFF without one.
       font.glyphs.resize(250);
       return font.psf2();
     },
     "no glyph for code page 437 codes 0xFA, 0xFB, 0xFC, 0xFD and 2 more"},
};

class PsfFontRefuses : public ::testing::TestWithParam<BadFontCase> {};

TEST_P(PsfFontRefuses, NamingTheFileAndTheProblem) {
  const testing::TempDirectory directory;
  const auto file = directory.path() / "bad.psf";
  directory.write("bad.psf", GetParam().bytes());
  // Only FontError is caught, so a different exception type fails the test too. The message must
  // match exactly, not merely contain the problem.
  try {
    PsfFont::load(file);
    FAIL() << "loaded";
  } catch (const FontError& error) {
    EXPECT_EQ(error.what(), file.string() + ": " + GetParam().problem);
  }
}

INSTANTIATE_TEST_SUITE_P(BadFonts, PsfFontRefuses, ::testing::ValuesIn(badFonts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PsfFontFiles, MissingUnreadableAndBrokenCompressedFilesAreNamed) {
  const testing::TempDirectory directory;
  std::filesystem::create_directory(directory.path() / "folder.psf");
  // The file is first written whole, then read back and replaced by its first half. The compressed
  // stream therefore begins correctly and breaks off in the middle.
  testing::writeGzipFile(directory.path() / "cut.psf.gz", codePageFont(16, true).psf2());
  const std::string compressed = directory.read("cut.psf.gz");
  directory.write("cut.psf.gz", compressed.substr(0, compressed.size() / 2));
  const struct {
    const char* name;
    std::string problem;
  } cases[] = {
      {"none.psf", "cannot read: No such file or directory"},
      {"folder.psf", "cannot read: Is a directory"},
      {"cut.psf.gz", "truncated compressed data"},
  };
  for (const auto& bad : cases) {
    const auto file = directory.path() / bad.name;
    try {
      PsfFont::load(file);
      // ADD_FAILURE records the failure and goes on, so one file that loads by mistake does not
      // hide the results of the others.
      ADD_FAILURE() << bad.name << " loaded";
    } catch (const FontError& error) {
      EXPECT_EQ(error.what(), file.string() + ": " + bad.problem);
    }
  }
}

}  // namespace
}  // namespace orx
