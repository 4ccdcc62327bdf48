#pragma once

// The frames of footage: the window's picture of a frame at any size, with its look.

#include <cstdint>
#include <optional>
#include <vector>

#include "console/CellGrid.hpp"
#include "console/Platform.hpp"
#include "console/window/FrameRate.hpp"
#include "console/window/Look.hpp"
#include "console/window/LookRenderer.hpp"
#include "console/window/Picture.hpp"
#include "console/window/PsfFont.hpp"
#include "console/window/TextRasterizer.hpp"

namespace orx {

// Draws frames as the window does, through the window's own LookRenderer: the VGA text picture at
// 4:3 in a picture of width x height, centred on the border colour, with the look over the whole of
// it; the afterglow follows the frames' times, and noise and flicker come from the seed, so that the
// same frames are drawn alike every time. A size equal to the text picture's own (720 x 400 with
// 9-pixel cells) gives its native pixels with the sharp look.
class FramePainter {
 public:
  // Throws std::invalid_argument for a size smaller than 1 x 1.
  FramePainter(const PsfFont& font, int cellWidth, int width, int height, Look look = {}, std::uint64_t seed = 0);
  int width() const { return width_; }
  int height() const { return height_; }
  // The frame shown at `time` from the start; the same picture as the last call's when nothing changed.
  const Picture& paint(const CellGrid& grid, CursorView cursor, BlinkPhases phases, int border, Nanoseconds time);
  // Whether the last paint() gave the same picture as the one before it.
  bool repeated() const { return repeated_; }

 private:
  TextRasterizer rasterizer_;
  int width_;
  int height_;
  bool native_;              // the text picture's own pixels
  Picture text_;             // the text picture
  LookRenderer looks_;
  struct Drawn {
    CellGrid grid;
    CursorView cursor;
    BlinkPhases phases;
    int border;
  };
  std::optional<Drawn> drawn_;
  bool repeated_ = false;
};

}  // namespace orx
