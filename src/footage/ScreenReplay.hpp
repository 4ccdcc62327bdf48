#pragma once

#include <cstddef>

#include "console/CellGrid.hpp"
#include "console/Platform.hpp"
#include "footage/Recording.hpp"
#include "footage/TerminalEmulator.hpp"

namespace orx {

// The console's screen replayed from a recording: its output fed to a terminal emulator up to a time, and read back as console cells (code page 437 glyphs, PC colours, the blink bit) with
// the console's cursor mark.
class ScreenReplay {
 public:
  explicit ScreenReplay(const Recording& recording);
  ScreenReplay(const ScreenReplay&) = delete;
  ScreenReplay& operator=(const ScreenReplay&) = delete;

  // Feeds every output event up to `time` (seconds, included); times only go forward.
  void advanceTo(double time);
  CellGrid cells() const;
  CursorView cursor() const;
  // The border colour (0 when the recording has none).
  int border() const { return border_; }

 private:
  const Recording& recording_;
  std::size_t next_ = 0;
  std::size_t nextBorder_ = 0;
  int border_ = 0;
  TerminalEmulator emulator_;
};

}  // namespace orx
