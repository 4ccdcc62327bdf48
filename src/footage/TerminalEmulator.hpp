#pragma once

#include <string>
#include <string_view>

#include "console/CellGrid.hpp"
#include "console/Platform.hpp"

struct VTerm;
struct VTermScreen;

namespace orx {

// A terminal emulator (libvterm, UTF-8) that takes the bytes a terminal back end writes: what it
// shows, read back as the console's cells, and its cursor as the terminal was told to show it; what
// it answered (to CSI 6n and the like) and how often it rang.
class TerminalEmulator {
 public:
  // With `alternateScreen`, it switches to a second screen when asked, as xterm does for a pager.
  TerminalEmulator(int rows, int columns, bool alternateScreen = false);
  ~TerminalEmulator();
  TerminalEmulator(const TerminalEmulator&) = delete;
  TerminalEmulator& operator=(const TerminalEmulator&) = delete;

  void feed(std::string_view bytes);
  void resize(int rows, int columns);
  // The 80 x 25 cells from the top left as console cells (see consoleCellsOf).
  CellGrid cells() const;
  // libvterm's screen, to read a cell as it keeps it.
  VTermScreen* screen() const { return screen_; }

  // Where the cursor stands (1-based, on the emulator's whole screen) and how it is shown.
  ScreenPosition cursorPosition() const;
  bool cursorVisible() const { return cursorVisible_; }
  int cursorShape() const { return cursorShape_; }  // VTERM_PROP_CURSORSHAPE_*
  bool cursorBlinks() const { return cursorBlinks_; }

  // What the terminal sent back, taken out.
  std::string takeAnswers();
  int bells() const { return bells_; }

 private:
  static int onTermProp(int property, void* value, void* self);

  VTerm* vterm_;
  VTermScreen* screen_;
  std::string answers_;
  bool cursorVisible_ = true;
  int cursorShape_ = 1;  // VTERM_PROP_CURSORSHAPE_BLOCK
  bool cursorBlinks_ = false;
  int bells_ = 0;
};

}  // namespace orx
