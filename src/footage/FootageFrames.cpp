#include "footage/FootageFrames.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "console/Colour.hpp"
#include "console/window/PictureLayout.hpp"

namespace orx {

FramePainter::FramePainter(const PsfFont& font, int cellWidth, int width, int height)
    : rasterizer_(font, cellWidth), width_(width), height_(height) {
  if (width < 1 || height < 1) throw std::invalid_argument("the frame size must be at least 1x1");
  text_.resize(static_cast<std::size_t>(rasterizer_.width() * rasterizer_.height()));
  frame_ = {std::vector<std::uint32_t>(static_cast<std::size_t>(width) * static_cast<std::size_t>(height)), width,
            height};
}

namespace {

// Where a destination pixel's centre falls between two source pixels, along one side.
struct Sample {
  int first = 0;
  int second = 0;
  std::uint32_t weight = 0;  // of the second, in 256ths
};

std::vector<Sample> samplesAlong(int source, int destination) {
  std::vector<Sample> samples(static_cast<std::size_t>(destination));
  const double scale = static_cast<double>(source) / destination;
  for (int i = 0; i < destination; ++i) {
    const double at = std::clamp((i + 0.5) * scale - 0.5, 0.0, static_cast<double>(source - 1));
    const int first = static_cast<int>(at);
    samples[static_cast<std::size_t>(i)] = {first, std::min(first + 1, source - 1),
                                            static_cast<std::uint32_t>(std::lround((at - first) * 256))};
  }
  return samples;
}

std::uint32_t blend(std::uint32_t a, std::uint32_t b, std::uint32_t weight) {
  std::uint32_t result = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const std::uint32_t x = (a >> shift) & 0xFF;
    const std::uint32_t y = (b >> shift) & 0xFF;
    result |= ((x * (256 - weight) + y * weight + 128) >> 8) << shift;
  }
  return result;
}

}  // namespace

const Picture& FramePainter::paint(const CellGrid& grid, CursorView cursor, BlinkPhases phases, int border) {
  repeated_ = drawn_ && drawn_->grid == grid && drawn_->cursor == cursor && drawn_->phases == phases &&
              drawn_->border == border;
  if (repeated_) return frame_;
  drawn_ = Drawn{grid, cursor, phases, border};
  const int textWidth = rasterizer_.width();
  const int textHeight = rasterizer_.height();
  if (width_ == textWidth && height_ == textHeight) {
    rasterizer_.draw(grid, cursor, phases, frame_.pixels);
    return frame_;
  }
  rasterizer_.draw(grid, cursor, phases, text_);
  const PictureLayout layout = layoutPicture(textWidth, textHeight, width_, height_);
  const int enlargedWidth = textWidth * layout.xFactor;
  const int enlargedHeight = textHeight * layout.yFactor;
  enlarged_.resize(static_cast<std::size_t>(enlargedWidth) * static_cast<std::size_t>(enlargedHeight));
  enlargePicture(text_, textWidth, textHeight, layout.xFactor, layout.yFactor, enlarged_);
  // The border shows the colours 0-7, as the window's does.
  const Rgb surround = vgaPalette[static_cast<std::size_t>(border & 7)];
  std::fill(frame_.pixels.begin(), frame_.pixels.end(),
            static_cast<std::uint32_t>(surround.red) << 16 | static_cast<std::uint32_t>(surround.green) << 8 | surround.blue);
  const std::vector<Sample> columns = samplesAlong(enlargedWidth, layout.width);
  const std::vector<Sample> rows = samplesAlong(enlargedHeight, layout.height);
  for (int y = 0; y < layout.height; ++y) {
    const Sample& row = rows[static_cast<std::size_t>(y)];
    const std::uint32_t* upper = &enlarged_[static_cast<std::size_t>(row.first) * static_cast<std::size_t>(enlargedWidth)];
    const std::uint32_t* lower = &enlarged_[static_cast<std::size_t>(row.second) * static_cast<std::size_t>(enlargedWidth)];
    std::uint32_t* out = &frame_.pixels[static_cast<std::size_t>(layout.top + y) * static_cast<std::size_t>(width_) +
                                        static_cast<std::size_t>(layout.left)];
    if (enlargedWidth == layout.width) {
      // Enlarged to the whole width already (4:3 frames): only the rows are blended.
      for (int x = 0; x < layout.width; ++x) out[x] = row.weight == 0 ? upper[x] : blend(upper[x], lower[x], row.weight);
      continue;
    }
    for (int x = 0; x < layout.width; ++x) {
      const Sample& column = columns[static_cast<std::size_t>(x)];
      const std::uint32_t top = blend(upper[column.first], upper[column.second], column.weight);
      const std::uint32_t bottom = blend(lower[column.first], lower[column.second], column.weight);
      out[x] = blend(top, bottom, row.weight);
    }
  }
  return frame_;
}

void appendRgbBytes(const Picture& picture, std::vector<std::uint8_t>& bytes) {
  bytes.reserve(bytes.size() + picture.pixels.size() * 3);
  for (const std::uint32_t pixel : picture.pixels) {
    bytes.push_back(static_cast<std::uint8_t>(pixel >> 16));
    bytes.push_back(static_cast<std::uint8_t>(pixel >> 8));
    bytes.push_back(static_cast<std::uint8_t>(pixel));
  }
}

}  // namespace orx
