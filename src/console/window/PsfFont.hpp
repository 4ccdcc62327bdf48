#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace orx {

// A font file that cannot serve as the window's font; the message names the file and what is wrong.
class FontError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The glyphs of the 256 code page 437 codes, from a PC screen font file (PSF1 or PSF2, gzip-compressed
// or not), 8 pixels wide and 8 to 32 high. Each glyph is `height()` rows of one byte, the leftmost
// pixel in the most significant bit.
class PsfFont {
 public:
  // Throws FontError: a missing, unreadable, truncated or too-wide file, a height outside 8-32, or a
  // code for which the font has no glyph.
  static PsfFont load(const std::filesystem::path& file);

  int height() const { return height_; }
  std::span<const std::uint8_t> glyph(std::uint8_t code) const {
    return {glyphRows_.data() + static_cast<std::size_t>(code) * static_cast<std::size_t>(height_),
            static_cast<std::size_t>(height_)};
  }

 private:
  PsfFont(int height, std::vector<std::uint8_t> glyphRows) : height_(height), glyphRows_(std::move(glyphRows)) {}

  int height_;
  std::vector<std::uint8_t> glyphRows_;  // 256 glyphs in code order
};

// The font the window uses unless told otherwise, and the Debian package that ships it.
std::filesystem::path defaultFontFile();
inline constexpr const char* defaultFontPackage = "console-data";

}  // namespace orx
