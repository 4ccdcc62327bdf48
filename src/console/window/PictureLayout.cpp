#include "console/window/PictureLayout.hpp"

#include <algorithm>
#include <vector>

namespace orx {

namespace {

constexpr int shownAspectWidth = 4;
constexpr int shownAspectHeight = 3;

// A scan line keeps 9/16 of its light; a dark pixel takes a quarter of the light of its two neighbours.
constexpr std::uint32_t scanLineShare = 9;
constexpr std::uint32_t scanLineShift = 4;
constexpr std::uint32_t glowShift = 2;

std::uint32_t channel(std::uint32_t pixel, int shift) { return (pixel >> shift) & 0xFF; }

std::uint32_t glowing(std::uint32_t pixel, std::uint32_t left, std::uint32_t right) {
  std::uint32_t result = 0;
  for (const int shift : {16, 8, 0}) {
    const std::uint32_t glow = (channel(left, shift) + channel(right, shift)) >> glowShift;
    result |= std::max(channel(pixel, shift), glow) << shift;
  }
  return result;
}

std::uint32_t dimmed(std::uint32_t pixel) {
  std::uint32_t result = 0;
  for (const int shift : {16, 8, 0}) result |= ((channel(pixel, shift) * scanLineShare) >> scanLineShift) << shift;
  return result;
}

}  // namespace

PictureLayout layoutPicture(int pictureWidth, int pictureHeight, int windowWidth, int windowHeight,
                            int minimumYFactor) {
  PictureLayout layout;
  if (windowWidth <= 0 || windowHeight <= 0) return layout;
  // Full width when the window is no wider than 4:3, else full height.
  if (windowWidth * shownAspectHeight <= windowHeight * shownAspectWidth) {
    layout.width = windowWidth;
    layout.height = std::max(1, (windowWidth * shownAspectHeight + shownAspectWidth / 2) / shownAspectWidth);
  } else {
    layout.height = windowHeight;
    layout.width = std::max(1, (windowHeight * shownAspectWidth + shownAspectHeight / 2) / shownAspectHeight);
  }
  layout.left = (windowWidth - layout.width) / 2;
  layout.top = (windowHeight - layout.height) / 2;
  layout.xFactor = std::max(1, layout.width / pictureWidth);
  layout.yFactor = std::max(minimumYFactor, layout.height / pictureHeight);
  return layout;
}

void enlargePicture(std::span<const std::uint32_t> picture, int width, int height, int xFactor, int yFactor,
                    std::span<std::uint32_t> enlarged) {
  const auto enlargedWidth = static_cast<std::size_t>(width) * static_cast<std::size_t>(xFactor);
  for (int row = 0; row < height; ++row) {
    const std::uint32_t* source = picture.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(width);
    std::uint32_t* first = enlarged.data() + static_cast<std::size_t>(row * yFactor) * enlargedWidth;
    std::uint32_t* target = first;
    for (int column = 0; column < width; ++column) target = std::fill_n(target, xFactor, source[column]);
    for (int copy = 1; copy < yFactor; ++copy) std::copy_n(first, enlargedWidth, first + copy * enlargedWidth);
  }
}

void applyCrtLook(std::span<std::uint32_t> pixels, int width, int height, int rowsPerLine) {
  std::vector<std::uint32_t> original(static_cast<std::size_t>(width));
  for (int row = 0; row < height; ++row) {
    const std::span<std::uint32_t> line = pixels.subspan(static_cast<std::size_t>(row) * original.size(), original.size());
    std::copy(line.begin(), line.end(), original.begin());
    for (int column = 0; column < width; ++column) {
      const std::uint32_t left = column > 0 ? original[static_cast<std::size_t>(column - 1)] : 0;
      const std::uint32_t right = column + 1 < width ? original[static_cast<std::size_t>(column + 1)] : 0;
      line[static_cast<std::size_t>(column)] = glowing(original[static_cast<std::size_t>(column)], left, right);
    }
    if (rowsPerLine > 1 && row % rowsPerLine == rowsPerLine - 1) {
      for (std::uint32_t& pixel : line) pixel = dimmed(pixel);
    }
  }
}

}  // namespace orx
