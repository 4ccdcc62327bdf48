/*
 * Turns a terminal emulator's screen back into console cells, one at a time. Each cell's two
 * colours are matched to PC colours and its character to a code page 437 glyph, then all are
 * packed into a glyph byte and an attribute byte. An unmatched colour stops the whole read, while
 * an unmatched character only becomes a question mark.
 */
#include "footage/ConsoleCells.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "console/Colour.hpp"
#include "console/posix/Cp437.hpp"

namespace orx {

namespace {

// The PC colour of a colour the back end wrote, or -1.
int pcColourOf(VTermColor colour, bool background) {
  // Tested first, because a default colour also carries an indexed or RGB type and would pass for
  // one below.
  if (VTERM_COLOR_IS_DEFAULT_FG(&colour) || VTERM_COLOR_IS_DEFAULT_BG(&colour)) return background ? 0 : 7;
  if (VTERM_COLOR_IS_INDEXED(&colour)) return colour.indexed.idx < 16 ? ansiToPcColour(colour.indexed.idx) : -1;
  const auto found =
      std::find(vgaPalette.begin(), vgaPalette.end(), Rgb{colour.rgb.red, colour.rgb.green, colour.rgb.blue});
  return found == vgaPalette.end() ? -1 : static_cast<int>(found - vgaPalette.begin());
}

std::uint8_t cp437GlyphOf(char32_t character) {
  if (character == 0) return ' ';
  if (const std::optional<std::uint8_t> typed = unicodeToCp437(character)) return *typed;
  // The pictures of the control codes, which no key types.
  for (int glyph = 1; glyph < 32; ++glyph) {
    if (cp437ToUnicode(static_cast<std::uint8_t>(glyph)) == character) return static_cast<std::uint8_t>(glyph);
  }
  return '?';
}

}  // namespace

CellGrid consoleCellsOf(VTermScreen* screen) {
  CellGrid grid;
  for (int row = 1; row <= screenRows; ++row) {
    for (int column = 1; column <= screenColumns; ++column) {
      VTermScreenCell shown{};
      // The emulator counts from 0 and the grid from 1: cell 1,1 is read from position 0,0.
      vterm_screen_get_cell(screen, VTermPos{row - 1, column - 1}, &shown);
      const int foreground = pcColourOf(shown.fg, false);
      const int background = pcColourOf(shown.bg, true);
      if (foreground < 0 || background < 0) {
        throw std::runtime_error("cell " + std::to_string(row) + "," + std::to_string(column) +
                                 " has a colour outside the VGA palette");
      }
      // Bit 7 is blink, leaving three bits for the background: 15 on 1, blinking, gives 0x0F |
      // 0x10 | 0x80 = 0x9F.
      grid.at(row, column) = {cp437GlyphOf(shown.chars[0]),
                              static_cast<std::uint8_t>(foreground | (background & 7) << 4 |
                                                        (shown.attrs.blink != 0 ? 0x80 : 0))};
    }
  }
  return grid;
}

}  // namespace orx
