#pragma once

#include "PictureFile.hpp"
#include "console/CellGrid.hpp"

namespace orx {

// Draws a picture on the 80x25 screen in the block characters of code page 437 (full and half
// blocks, the three shades, blanks) and the 16 colours, as the screen shows it: fitted whole and
// centred on the 4:3 picture of the screen, whose cells are 2.4 times as tall as wide. The margins and
// the picture's transparent parts take the colour `background` (0-15). No cell blinks, so the
// backgrounds are colours 0-7; a cell whose two colours are both bright is drawn the nearest way.
// Needs chafa: without it, throws PictureError.
CellGrid drawPicture(const RgbaPicture& picture, int background);

}  // namespace orx
