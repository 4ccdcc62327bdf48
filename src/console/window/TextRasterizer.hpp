#pragma once

#include <cstdint>
#include <span>

#include "console/CellGrid.hpp"
#include "console/Platform.hpp"
#include "console/window/Picture.hpp"
#include "console/window/PsfFont.hpp"

namespace orx {

// Which half of their cadence the blinking glyphs and the cursor mark are in (FrameRate.hpp counts
// the cadence in frames).
struct BlinkPhases {
  bool glyphsShown = true;
  bool cursorShown = true;
  bool operator==(const BlinkPhases&) const = default;
};

// Draws the cell grid as a VGA text screen: 80 x 25 cells of cellWidth (8 or 9) x the font's height
// pixels, in the 16-colour VGA palette. With 9-pixel cells the ninth column is the background, except
// for the line-drawing codes 0xC0-0xDF, where it repeats the eighth. Pure: no window, no clock.
class TextRasterizer {
 public:
  // Throws std::invalid_argument for a cell width other than 8 or 9.
  TextRasterizer(const PsfFont& font, int cellWidth);

  int width() const { return cellWidth_ * screenColumns; }
  int height() const { return font_.height() * screenRows; }

  // Writes width() x height() pixels, row by row, each 0x00RRGGBB, into `pixels`.
  void draw(const CellGrid& grid, CursorView cursor, BlinkPhases phases, std::span<std::uint32_t> pixels) const {
    drawRows(grid, cursor, phases, 1, screenRows, pixels);
  }
  // The whole screen as a picture of width() x height().
  Picture picture(const CellGrid& grid, CursorView cursor, BlinkPhases phases) const {
    Picture drawn{std::vector<std::uint32_t>(static_cast<std::size_t>(width() * height())), width(), height()};
    draw(grid, cursor, phases, drawn.pixels);
    return drawn;
  }
  // Writes only the pixels of the cell rows firstRow to lastRow (1-based) into their place in the
  // width() x height() `pixels`, and leaves the others as they are.
  void drawRows(const CellGrid& grid, CursorView cursor, BlinkPhases phases, int firstRow, int lastRow,
                std::span<std::uint32_t> pixels) const;

 private:
  const PsfFont& font_;
  int cellWidth_;
};

}  // namespace orx
