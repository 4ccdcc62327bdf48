#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace orx {

// The Unicode character of each code page 437 glyph. 0, 32 and 255 look blank; 0 maps to U+0000.
char32_t cp437ToUnicode(std::uint8_t glyph);

// The UTF-8 bytes that show a glyph on a terminal: blanks (0, 32, 255) as a plain space.
std::string_view cp437DisplayUtf8(std::uint8_t glyph);

// The UTF-8 bytes of a glyph's own character (U+263A for 1, U+00A0 for 255, U+0000 for 0).
std::string_view cp437Utf8(std::uint8_t glyph);

// Whether a glyph shows nothing but its background.
constexpr bool isBlankGlyph(std::uint8_t glyph) { return glyph == 0 || glyph == 32 || glyph == 255; }

// The code page 437 byte of a typed character: ASCII as itself, others through the glyphs 128 to 255.
// None for a character that code page 437 cannot show this way.
std::optional<std::uint8_t> unicodeToCp437(char32_t character);

// The byte of the glyph that shows a character in text drawn or written in UTF-8: unicodeToCp437's,
// and besides the pictures of the control bytes 1 to 31 and 127 (U+263A for 1, U+2302 for 127).
std::optional<std::uint8_t> cp437GlyphOfCharacter(char32_t character);

}  // namespace orx
