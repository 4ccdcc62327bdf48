/*
 * Fits a 4:3 rectangle into the window and centres it, then counts how often the picture's own
 * pixels go whole into it across and down.
 */
#include "console/window/PictureLayout.hpp"

#include <algorithm>

namespace orx {

namespace {

constexpr int shownAspectWidth = 4;
constexpr int shownAspectHeight = 3;

}  // namespace

PictureLayout layoutPicture(int pictureWidth, int pictureHeight, int windowWidth, int windowHeight) {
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
  // Integer division rounds down, so a 720 x 400 picture shown at 1440 x 1080 gets factor 2 both
  // ways; the picture's sizes must not be zero.
  layout.xFactor = std::max(1, layout.width / pictureWidth);
  layout.yFactor = std::max(1, layout.height / pictureHeight);
  return layout;
}

}  // namespace orx
