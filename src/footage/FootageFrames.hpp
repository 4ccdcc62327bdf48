#pragma once

// The frames of footage: a frame rate a camera or an editor works at, the VGA blink cadences in whole
// frames of that rate, and the window's picture of a frame at any size.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "console/CellGrid.hpp"
#include "console/Platform.hpp"
#include "console/window/Picture.hpp"
#include "console/window/PsfFont.hpp"
#include "console/window/TextRasterizer.hpp"

namespace orx {

// Frames a second as a fraction: 30000/1001 for 29.97.
struct FrameRate {
  int numerator = 24;
  int denominator = 1;
  double perSecond() const { return static_cast<double>(numerator) / denominator; }
  // The time of frame `index`, in seconds.
  double timeOf(std::int64_t index) const {
    return static_cast<double>(index) * denominator / numerator;
  }
  bool operator==(const FrameRate&) const = default;
};

// The rates footage is rendered at: 70 (the VGA's), 60, 50, 48, 30, 29.97, 25, 24, 23.976; none for
// another text.
std::optional<FrameRate> frameRateNamed(std::string_view text);
inline constexpr std::string_view frameRateNames = "70, 60, 50, 48, 30, 29.97, 25, 24 or 23.976";

// How many frames of the rate each phase of the blinking glyphs (about 229 ms) and of the cursor mark
// (about 114 ms) lasts: the whole number closest to the VGA's, 16 and 8 at 70 frames a second.
struct BlinkCadence {
  int glyphFrames = 16;
  int cursorFrames = 8;
};
BlinkCadence blinkCadenceAt(FrameRate rate);
// The phases of frame `index` counted from the recording's start.
BlinkPhases blinkPhasesOfFrame(std::int64_t index, BlinkCadence cadence);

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
