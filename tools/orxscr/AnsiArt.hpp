#pragma once

#include <stdexcept>
#include <string_view>

#include "console/CellGrid.hpp"

namespace orx {

// ANSI art that cannot be drawn: an escape sequence this tool does not know, or a character with no
// code page 437 form. The message says what and at which byte offset of the file.
class AnsiArtError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Draws an ANSI art file onto a blank grid (spaces in white on `background`, 0-7) as a DOS console
// would show it: code page 437 bytes, or UTF-8 when the file is valid UTF-8 with at least one
// non-ASCII character; SGR colours (a reset returns to white on `background`), cursor movement and
// its saving and restoring, erasing in the row, CR and LF; a wrap after column 80; rows past 25 are
// cut. A trailing SAUCE record, its comment block and everything from the first Ctrl-Z on are not
// part of the art.
CellGrid drawAnsiArt(std::string_view fileBytes, int background = 0);

}  // namespace orx
