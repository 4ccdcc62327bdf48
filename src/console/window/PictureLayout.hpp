#pragma once

namespace orx {

// Where the text screen's picture goes in the window, and how it gets there. The picture (720 x 400,
// say) is shown at the 4:3 of the screen it imitates (720 x 540), as large as the window allows and
// centred, on the border colour. To stay sharp it is first enlarged by whole factors, pixel for pixel,
// as far as it fits, and only the rest of the way smoothly.
struct PictureLayout {
  int xFactor = 1;  // whole-number enlargements, at least 1
  int yFactor = 1;
  int left = 0;  // the shown picture, in window pixels
  int top = 0;
  int width = 0;
  int height = 0;
  bool operator==(const PictureLayout&) const = default;
};

// A window with no area gets a layout of no area.
PictureLayout layoutPicture(int pictureWidth, int pictureHeight, int windowWidth, int windowHeight);

}  // namespace orx
