/*
 * Builds PC screen fonts as PSF1 or PSF2 bytes for the font and rasterizer tests. codePageFont
 * fills a TestFont with marked glyphs, tests may then alter its lists, and psf1 or psf2 turns it
 * into file contents: header, glyph rows, then the table if there are characters. The lists are
 * matched by stored glyph index.
 */
#include "TestFonts.hpp"

#include <zlib.h>

#include <stdexcept>

#include "console/posix/Cp437.hpp"

namespace orx::testing {
namespace {

// Stores the low byte first and drops anything above 16 bits, so a PSF1 table can hold only
// characters up to U+FFFF.
void appendWord16(std::string& bytes, std::uint32_t word) {
  bytes += static_cast<char>(word & 0xFF);
  bytes += static_cast<char>(word >> 8 & 0xFF);
}

void appendWord32(std::string& bytes, std::uint32_t word) {
  appendWord16(bytes, word & 0xFFFF);
  appendWord16(bytes, word >> 16);
}

// Writes one to three bytes, so the character must be below U+10000. For example U+00E9 becomes C3
// A9: 0xC0 | 3, then 0x80 | 0x29.
void appendUtf8(std::string& bytes, char32_t c) {
  if (c < 0x80) {
    bytes += static_cast<char>(c);
  } else if (c < 0x800) {
    bytes += static_cast<char>(0xC0 | c >> 6);
    bytes += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    bytes += static_cast<char>(0xE0 | c >> 12);
    bytes += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    bytes += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void appendGlyphs(std::string& bytes, const TestFont& font, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const std::vector<std::uint8_t> blank(static_cast<std::size_t>(font.height), 0);
    // Positions past the stored glyphs are filled with blank ones, which keeps the data as long as
    // the header implies.
    const std::vector<std::uint8_t>& rows = i < font.glyphs.size() ? font.glyphs[i] : blank;
    bytes.append(rows.begin(), rows.end());
  }
}

const std::vector<std::vector<char32_t>>& sequencesOf(const TestFont& font, std::size_t glyph) {
  // Static, because the function returns a reference that must outlive the call.
  static const std::vector<std::vector<char32_t>> none;
  return glyph < font.sequences.size() ? font.sequences[glyph] : none;
}

}  // namespace

std::string TestFont::psf1() const {
  const bool wide = glyphs.size() > 256;
  // A PSF1 header has no glyph count, only a mode bit that tells 512 from 256. The data is padded
  // up to one of these sizes, so a font of 250 glyphs is written as 256.
  const std::size_t count = wide ? 512 : 256;
  std::string bytes("\x36\x04", 2);
  bytes += static_cast<char>((wide ? 0x01 : 0) | (characters.empty() ? 0 : 0x02));
  bytes += static_cast<char>(height);
  appendGlyphs(bytes, *this, count);
  if (characters.empty()) return bytes;
  for (std::size_t glyph = 0; glyph < count; ++glyph) {
    if (glyph < characters.size()) {
      for (char32_t c : characters[glyph]) appendWord16(bytes, c);
    }
    for (const auto& sequence : sequencesOf(*this, glyph)) {
      // FFFE opens a sequence and FFFF ends the glyph's entry. The end mark is written even for a
      // glyph without characters, since entries are told apart only by counting these marks.
      appendWord16(bytes, 0xFFFE);
      for (char32_t c : sequence) appendWord16(bytes, c);
    }
    appendWord16(bytes, 0xFFFF);
  }
  return bytes;
}

std::string TestFont::psf2() const {
  std::string bytes("\x72\xB5\x4A\x86", 4);
  appendWord32(bytes, 0);
  appendWord32(bytes, 32);
  appendWord32(bytes, characters.empty() ? 0 : 1);
  appendWord32(bytes, static_cast<std::uint32_t>(glyphs.size()));
  // The height is written twice: first as the glyph's size in bytes, which equals it because a row
  // 8 pixels wide takes one byte, then as the height itself.
  appendWord32(bytes, static_cast<std::uint32_t>(height));
  appendWord32(bytes, static_cast<std::uint32_t>(height));
  appendWord32(bytes, 8);
  appendGlyphs(bytes, *this, glyphs.size());
  if (characters.empty()) return bytes;
  for (std::size_t glyph = 0; glyph < glyphs.size(); ++glyph) {
    if (glyph < characters.size()) {
      for (char32_t c : characters[glyph]) appendUtf8(bytes, c);
    }
    for (const auto& sequence : sequencesOf(*this, glyph)) {
      // FE and FF never occur in UTF-8, so they can mark a sequence and the end of an entry
      // without being taken for a character.
      bytes += '\xFE';
      for (char32_t c : sequence) appendUtf8(bytes, c);
    }
    bytes += '\xFF';
  }
  return bytes;
}

std::vector<std::uint8_t> markedGlyph(int height, std::uint8_t code) {
  // The height must be at least 4, since four rows are set without a check.
  std::vector<std::uint8_t> rows(static_cast<std::size_t>(height), 0);
  rows[0] = 0x81;
  rows[1] = 0xF0;
  rows[2] = 0x01;
  rows[3] = code;
  return rows;
}

TestFont codePageFont(int height, bool withTable) {
  TestFont font{.height = height, .glyphs = {}, .characters = {}, .sequences = {}};
  for (int code = 0; code < 256; ++code) {
    font.glyphs.push_back(markedGlyph(height, static_cast<std::uint8_t>(code)));
    if (withTable) font.characters.push_back({cp437ToUnicode(static_cast<std::uint8_t>(code))});
  }
  return font;
}

void writeGzipFile(const std::filesystem::path& path, const std::string& bytes) {
  gzFile file = gzopen(path.c_str(), "wb");
  if (file == nullptr) throw std::runtime_error("cannot write test font " + path.string());
  const int written = gzwrite(file, bytes.data(), static_cast<unsigned>(bytes.size()));
  // gzclose comes first in the condition, so the file is closed even after a short write, and an
  // error while flushing the last data is noticed as well.
  if (gzclose(file) != Z_OK || written != static_cast<int>(bytes.size())) {
    throw std::runtime_error("cannot write test font " + path.string());
  }
}

}  // namespace orx::testing
