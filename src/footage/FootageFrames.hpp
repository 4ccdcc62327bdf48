#pragma once

// The frames of footage: the window's picture of a frame at any size.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "console/CellGrid.hpp"
#include "console/Platform.hpp"
#include "console/window/FrameRate.hpp"
#include "console/window/Picture.hpp"
#include "console/window/PsfFont.hpp"
#include "console/window/TextRasterizer.hpp"

namespace orx {

// Draws frames as the window does: the VGA text picture, enlarged by whole factors and then smoothly
// to 4:3 in a picture of width x height, centred on the border colour. A size equal to the text
// picture's own (720 x 400 with 9-pixel cells) gives its native pixels.
class FramePainter {
 public:
  // Throws std::invalid_argument for a size smaller than 1 x 1.
  FramePainter(const PsfFont& font, int cellWidth, int width, int height);
  int width() const { return width_; }
  int height() const { return height_; }
  // The frame's picture; the same one as the last call's when nothing changed.
  const Picture& paint(const CellGrid& grid, CursorView cursor, BlinkPhases phases, int border);
  // Whether the last paint() gave the same picture as the one before it.
  bool repeated() const { return repeated_; }

 private:
  TextRasterizer rasterizer_;
  int width_;
  int height_;
  std::vector<std::uint32_t> text_;      // the text picture
  std::vector<std::uint32_t> enlarged_;  // enlarged by the whole factors
  Picture frame_;
  struct Drawn {
    CellGrid grid;
    CursorView cursor;
    BlinkPhases phases;
    int border;
  };
  std::optional<Drawn> drawn_;
  bool repeated_ = false;
};

// The picture's pixels as 8-bit RGB bytes, row by row.
void appendRgbBytes(const Picture& picture, std::vector<std::uint8_t>& bytes);

}  // namespace orx
