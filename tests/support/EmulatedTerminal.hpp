#pragma once

// A terminal emulator that takes the bytes the terminal back end writes, so that tests can compare
// what a user would see with the console's grid; without background-colour erase if asked.

#include <vterm.h>

#include <string>
#include <string_view>

#include "console/CellGrid.hpp"
#include "console/terminal/TerminalRenderer.hpp"
#include "footage/TerminalEmulator.hpp"

namespace orx::testing {

class EmulatedTerminal {
 public:
  // Without background-colour erase, the cells that ED, EL and ECH erase take the default colours,
  // as on GNU screen; otherwise the current background, as on xterm.
  EmulatedTerminal(int rows, int columns, bool backgroundColourErase = true);

  void feed(std::string_view bytes);
  void resize(int rows, int columns) { emulator_.resize(rows, columns); }
  // What the terminal sent back (answers to queries such as CSI 6n), taken out.
  std::string takeAnswers() { return emulator_.takeAnswers(); }

  // The first cell that does not show `grid` (placed with its top-left cell at terminal row and
  // column origin + 1) as the style draws it, described; empty when every cell matches.
  std::string differenceFrom(const CellGrid& grid, RenderStyle style, bool blinkOn, int originRow = 0,
                             int originColumn = 0) const;
  // Whether the cell's background shows this PC colour.
  bool backgroundIs(int row, int column, int pcColour, RenderStyle style) const;
  char32_t characterAt(int row, int column) const;
  // The cell as the emulator keeps it (1-based), its colours as the terminal was given them.
  VTermScreenCell screenCell(int row, int column) const;
  // The 80 x 25 cells from the top left as console cells (see consoleCellsOf).
  CellGrid cells() const { return emulator_.cells(); }
  // The console's cursor mark as the back end shows it: hidden, a blinking underline, or a block for
  // the half block.
  CursorView cursorMark() const;

  TerminalPosition cursor() const;
  bool cursorVisible() const { return emulator_.cursorVisible(); }
  int cursorShape() const { return emulator_.cursorShape(); }  // VTERM_PROP_CURSORSHAPE_*
  bool cursorBlinks() const { return emulator_.cursorBlinks(); }
  int bells() const { return emulator_.bells(); }

 private:
  // The bytes with each erase made in the default background, the colour set again after it.
  std::string withDefaultColourErase(std::string_view bytes);
  void noteBackground(std::string_view parameters);

  TerminalEmulator emulator_;
  bool backgroundColourErase_;
  std::string sequence_;    // a control sequence under way, without background-colour erase
  std::string background_;  // the SGR parameters of the current background; empty for the default
};

}  // namespace orx::testing
