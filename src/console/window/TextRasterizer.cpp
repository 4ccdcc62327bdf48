/*
 * Paints character cells straight into the caller's pixel buffer, scan line by scan line. For each
 * line the font's bits, the ninth column and the cursor mark are merged into one nine-bit mask,
 * whose bits then choose between the cell's two colours. Blinking is decided by the phases passed
 * in, so nothing is remembered between calls.
 */
#include "console/window/TextRasterizer.hpp"

#include <stdexcept>
#include <string>

#include "console/Colour.hpp"

namespace orx {
namespace {

constexpr std::uint32_t pixelOf(Rgb colour) {
  return std::uint32_t{colour.red} << 16 | std::uint32_t{colour.green} << 8 | colour.blue;
}

constexpr bool repeatsEighthColumn(std::uint8_t code) { return code >= 0xC0 && code <= 0xDF; }

constexpr std::uint8_t blinkBit = 0x80;

}  // namespace

// The font is kept by reference, so it must outlive the rasterizer.
TextRasterizer::TextRasterizer(const PsfFont& font, int cellWidth) : font_(font), cellWidth_(cellWidth) {
  if (cellWidth != 8 && cellWidth != 9) {
    throw std::invalid_argument("cell width " + std::to_string(cellWidth) + " is neither 8 nor 9");
  }
}

void TextRasterizer::drawRows(const CellGrid& grid, CursorView cursor, BlinkPhases phases, int firstRow, int lastRow,
                              std::span<std::uint32_t> pixels) const {
  const int cellHeight = font_.height();
  const auto stride = static_cast<std::size_t>(width());
  // The full screen's buffer is needed even for a single row, because rows are written at their
  // own place in it.
  if (pixels.size() < stride * static_cast<std::size_t>(height())) {
    throw std::invalid_argument("pixel buffer smaller than " + std::to_string(width()) + " x " + std::to_string(height()));
  }
  if (firstRow < 1 || lastRow > screenRows) {
    throw std::invalid_argument("cell rows " + std::to_string(firstRow) + " to " + std::to_string(lastRow) +
                                " are not all on the screen");
  }
  // The cursor mark covers these scan lines of its cell: two lines of a 16-line cell, scaled.
  int cursorFirstLine = cellHeight;
  int cursorEndLine = cellHeight;
  if (cursor.shape == CursorShape::underline) {
    cursorFirstLine = 13 * cellHeight / 16;
    cursorEndLine = 15 * cellHeight / 16;
  } else if (cursor.shape == CursorShape::halfBlock) {
    cursorFirstLine = cellHeight / 2;
  }
  const bool cursorDrawn = phases.cursorShown && cursor.shape != CursorShape::hidden;

  for (int row = firstRow; row <= lastRow; ++row) {
    for (int column = 1; column <= screenColumns; ++column) {
      const ScreenCell cell = grid.at(row, column);
      const std::uint32_t foreground = pixelOf(vgaPalette[cell.attribute & 0x0F]);
      // Bit 7 means blinking, so it is masked out of the background: 0x9E is colour 14 on colour
      // 1, blinking.
      const std::uint32_t background = pixelOf(vgaPalette[(cell.attribute >> 4) & 0x07]);
      const bool glyphHidden = (cell.attribute & blinkBit) != 0 && !phases.glyphsShown;
      const bool cursorHere = cursorDrawn && cursor.position == ScreenPosition{row, column};
      const std::span<const std::uint8_t> glyph = font_.glyph(cell.character);
      std::uint32_t* line = pixels.data() + static_cast<std::size_t>((row - 1) * cellHeight) * stride +
                            static_cast<std::size_t>((column - 1) * cellWidth_);
      for (int scanLine = 0; scanLine < cellHeight; ++scanLine, line += stride) {
        // The cell's pixels of this scan line as bits, leftmost first, the ninth in bit 0.
        unsigned bits = glyphHidden ? 0u : static_cast<unsigned>(glyph[static_cast<std::size_t>(scanLine)]) << 1;
        if (repeatsEighthColumn(cell.character)) bits |= (bits >> 1) & 1u;
        // Set after the glyph's bits, so the mark fills the cell's width even while a blinking
        // glyph is hidden.
        if (cursorHere && scanLine >= cursorFirstLine && scanLine < cursorEndLine) bits = 0x1FF;
        // Bit 8 is x = 0 and bit 0 is x = 8, which an 8-pixel cell never reads.
        for (int x = 0; x < cellWidth_; ++x) line[x] = (bits >> (8 - x)) & 1u ? foreground : background;
      }
    }
  }
}

}  // namespace orx
