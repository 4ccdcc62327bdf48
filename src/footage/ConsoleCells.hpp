#pragma once

#include <vterm.h>

#include "console/CellGrid.hpp"

namespace orx {

// The 80 x 25 cells from the top left of a terminal emulator's screen as console cells, read back
// from what the terminal back end drew: glyphs in code page 437 (a blank as a space), colours as PC
// colours (the VGA palette in 24 bits, or the ANSI indexes; the default colours as white on black)
// and terminal blink as the blink bit. The back end writes no foreground for a blank, so a blank cell
// keeps the one the terminal last had there. Throws std::runtime_error for a colour outside the VGA
// palette, which the back end never writes.
CellGrid consoleCellsOf(VTermScreen* screen);

}  // namespace orx
