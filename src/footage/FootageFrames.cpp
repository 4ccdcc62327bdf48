/*
 * Paints a frame in up to two steps: the cells are rasterized into a text picture, which is then
 * rendered with border and look at the output size, unless the native pixels serve as they are.
 * The last input is kept so that a step with nothing new is skipped.
 */
#include "footage/FootageFrames.hpp"

#include <stdexcept>
#include <utility>

#include "console/Colour.hpp"

namespace orx {

FramePainter::FramePainter(const PsfFont& font, int cellWidth, int width, int height, Look look, std::uint64_t seed)
    : rasterizer_(font, cellWidth),
      width_(width),
      height_(height),
      native_(width == rasterizer_.width() && height == rasterizer_.height() && isSharp(look)),
      looks_(std::move(look), seed) {
  // native_ is set before looks_, so isSharp() reads the look before it is moved away.
  if (width < 1 || height < 1) throw std::invalid_argument("the frame size must be at least 1x1");
  text_ = {std::vector<std::uint32_t>(static_cast<std::size_t>(rasterizer_.width() * rasterizer_.height())),
           rasterizer_.width(), rasterizer_.height()};
}

const Picture& FramePainter::paint(const CellGrid& grid, CursorView cursor, BlinkPhases phases, int border,
                                   Nanoseconds time) {
  const bool unchanged = drawn_ && drawn_->grid == grid && drawn_->cursor == cursor && drawn_->phases == phases &&
                         drawn_->border == border;
  const Picture& shown = native_ ? text_ : looks_.output();
  // A look that changes on its own is rendered again even for the same cells, but from the text
  // picture already drawn.
  if (unchanged && (native_ || !looks_.changesOnItsOwn())) {
    repeated_ = true;
    return shown;
  }
  if (!unchanged) rasterizer_.draw(grid, cursor, phases, text_.pixels);
  drawn_ = Drawn{grid, cursor, phases, border};
  if (native_) {
    repeated_ = false;
    return text_;
  }
  // The border shows the colours 0-7, as the window's does.
  const Rgb surround = vgaPalette[static_cast<std::size_t>(border & 7)];
  // An empty result means the render changed nothing, so this frame too counts as a repeat.
  repeated_ = looks_.render(text_, surround, time, width_, height_).empty();
  return looks_.output();
}

}  // namespace orx
