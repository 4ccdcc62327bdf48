#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace orx::testing {

// A PC screen font put together byte by byte: the glyphs in stored order and, for a font with a
// Unicode table, each stored glyph's characters and its sequences (which name no single character).
struct TestFont {
  int height = 16;
  std::vector<std::vector<std::uint8_t>> glyphs;
  std::vector<std::vector<char32_t>> characters;  // empty: no table
  std::vector<std::vector<std::vector<char32_t>>> sequences;  // by glyph; may be shorter than glyphs

  std::string psf1() const;  // 512 glyphs when it holds more than 256
  std::string psf2() const;
};

// Every test glyph has the rows #......# ####.... .......# and then its code's bits, and is blank below:
// one picture shows the bit order, the ninth column and which code a cell was drawn with.
std::vector<std::uint8_t> markedGlyph(int height, std::uint8_t code);

// The 256 marked glyphs in code page 437 order, with a table naming each by its character when
// `withTable`.
TestFont codePageFont(int height, bool withTable);

// Writes the bytes gzip-compressed.
void writeGzipFile(const std::filesystem::path& path, const std::string& bytes);

}  // namespace orx::testing
