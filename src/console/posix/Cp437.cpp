/*
 * Converts between code page 437 glyphs and Unicode, with one table of 256 characters as the
 * source of everything else. From it the compiler builds two tables of ready UTF-8 bytes, one for
 * display and one exact, and a sorted index for the way back. Glyph lookups are plain array reads
 * that a byte cannot overrun; character lookups may find nothing.
 */
#include "console/posix/Cp437.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace orx {

namespace {

// Indexed by glyph, so the position of an entry is its meaning: moving one changes both directions
// of the conversion.
constexpr std::array<char32_t, 256> unicodeOfGlyph = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    ' ',  '!',  '"',  '#',  '$',  '%',  '&',  '\'', '(',  ')',  '*',  '+',  ',',  '-',  '.',  '/',
    '0',  '1',  '2',  '3',  '4',  '5',  '6',  '7',  '8',  '9',  ':',  ';',  '<',  '=',  '>',  '?',
    '@',  'A',  'B',  'C',  'D',  'E',  'F',  'G',  'H',  'I',  'J',  'K',  'L',  'M',  'N',  'O',
    'P',  'Q',  'R',  'S',  'T',  'U',  'V',  'W',  'X',  'Y',  'Z',  '[',  '\\', ']',  '^',  '_',
    '`',  'a',  'b',  'c',  'd',  'e',  'f',  'g',  'h',  'i',  'j',  'k',  'l',  'm',  'n',  'o',
    'p',  'q',  'r',  's',  't',  'u',  'v',  'w',  'x',  'y',  'z',  '{',  '|',  '}',  '~',  0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Each glyph's display bytes, up to three UTF-8 bytes and their count.
struct EncodedGlyph {
  // Bytes past the length stay zero and are not part of the character.
  std::array<char, 3> bytes{};
  std::uint8_t length = 0;
};

// U+00E9 becomes C3 A9 and U+263A becomes E2 98 BA. There is no four-byte form, so a table entry
// must stay below 0x10000.
constexpr EncodedGlyph encode(char32_t c) {
  EncodedGlyph encoded;
  if (c < 0x80) {
    encoded.bytes[0] = static_cast<char>(c);
    encoded.length = 1;
  } else if (c < 0x800) {
    encoded.bytes[0] = static_cast<char>(0xC0 | (c >> 6));
    encoded.bytes[1] = static_cast<char>(0x80 | (c & 0x3F));
    encoded.length = 2;
  } else {
    encoded.bytes[0] = static_cast<char>(0xE0 | (c >> 12));
    encoded.bytes[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    encoded.bytes[2] = static_cast<char>(0x80 | (c & 0x3F));
    encoded.length = 3;
  }
  return encoded;
}

constexpr std::array<EncodedGlyph, 256> displayBytes = [] {
  std::array<EncodedGlyph, 256> table{};
  for (int glyph = 0; glyph < 256; ++glyph) {
    // Blank glyphs are encoded as a space here, whatever character the table gives them.
    table[glyph] = encode(isBlankGlyph(static_cast<std::uint8_t>(glyph)) ? U' ' : unicodeOfGlyph[glyph]);
  }
  return table;
}();

constexpr std::array<EncodedGlyph, 256> glyphBytes = [] {
  std::array<EncodedGlyph, 256> table{};
  // No blanks are replaced here: glyph 0 gives one zero byte with length 1, not an empty text.
  for (int glyph = 0; glyph < 256; ++glyph) table[glyph] = encode(unicodeOfGlyph[glyph]);
  return table;
}();

// The glyphs 128 to 255 sorted by their Unicode character, for typed characters. The glyphs below 128
// that are not ASCII stand for control codes, so typing them must not act as Ctrl keys.
constexpr std::array<std::pair<char32_t, std::uint8_t>, 128> highGlyphsByUnicode = [] {
  std::array<std::pair<char32_t, std::uint8_t>, 128> table{};
  for (int glyph = 128; glyph < 256; ++glyph) {
    table[glyph - 128] = {unicodeOfGlyph[glyph], static_cast<std::uint8_t>(glyph)};
  }
  // Pairs compare by character first, which is the order the binary search in unicodeToCp437
  // relies on.
  std::sort(table.begin(), table.end());
  return table;
}();

}  // namespace

char32_t cp437ToUnicode(std::uint8_t glyph) { return unicodeOfGlyph[glyph]; }

std::string_view cp437DisplayUtf8(std::uint8_t glyph) {
  const EncodedGlyph& encoded = displayBytes[glyph];
  // The view points into a table that lasts as long as the program, so callers may keep it; it is
  // not zero-terminated.
  return {encoded.bytes.data(), encoded.length};
}

std::string_view cp437Utf8(std::uint8_t glyph) {
  const EncodedGlyph& encoded = glyphBytes[glyph];
  return {encoded.bytes.data(), encoded.length};
}

std::optional<std::uint8_t> unicodeToCp437(char32_t character) {
  // Printable ASCII has the same number in both sets. 0x7F is left out because that glyph is
  // U+2302, not the delete code.
  if (character >= 0x20 && character < 0x7F) return static_cast<std::uint8_t>(character);
  // The glyph 0 in the probe sorts before every stored glyph, so the search lands on the
  // character's own entry if there is one: U+00E9 finds glyph 0x82.
  const auto found = std::lower_bound(highGlyphsByUnicode.begin(), highGlyphsByUnicode.end(),
                                      std::pair<char32_t, std::uint8_t>{character, 0});
  if (found != highGlyphsByUnicode.end() && found->first == character) return found->second;
  return std::nullopt;
}

std::optional<std::uint8_t> cp437GlyphOfCharacter(char32_t character) {
  if (const auto glyph = unicodeToCp437(character)) return glyph;
  // Tries the glyphs that unicodeToCp437 refuses, 1 to 0x1F and then 0x7F, skipping the ASCII
  // range it has already covered: U+263A gives 1 and U+2302 gives 0x7F. Glyph 0 is not tried, so
  // character 0 gives nothing.
  for (unsigned glyph = 1; glyph < 0x80; glyph = glyph == 0x1F ? 0x7F : glyph + 1) {
    if (unicodeOfGlyph[glyph] == character) return static_cast<std::uint8_t>(glyph);
  }
  return std::nullopt;
}

}  // namespace orx
