#pragma once

#include <atomic>
#include <memory>
#include <optional>

#include "console/CellGrid.hpp"
#include "console/Platform.hpp"
#include "console/terminal/RawMode.hpp"
#include "console/terminal/SoftBlink.hpp"
#include "console/terminal/TerminalInput.hpp"
#include "console/terminal/TerminalOutput.hpp"
#include "console/terminal/TerminalSignals.hpp"

namespace orx {

struct TerminalOptions {
  bool trueColor = false;  // see colourTermAllowsTrueColor
  bool softBlink = false;  // blink the blinking cells by redrawing them, for terminals that never blink
  bool backgroundColourErase = true;  // see terminalErasesInBackgroundColour
};

// Whether the value of COLORTERM (nullptr when unset) says the terminal takes 24-bit colours.
bool colourTermAllowsTrueColor(const char* colourTerm);

// The console's display and keyboard on a real terminal, assembled from its parts: the raw-mode
// guard, the output, the input and the soft blink. The constructor puts the terminal in raw mode with
// autowrap off and the cursor hidden, and learns its size; restore() (and the destructor) puts it back
// as it was found. The screen is not switched to an alternate one: the last frame stays after the
// end, with the cursor at the console's cursor position.
//
// Keys: Ctrl+C arrives as the character 3 (signals from the keyboard are off); Ctrl+Break is the
// Pause key where the terminal sends one (the Linux console's ESC [ P, the kitty keyboard protocol's
// Pause in any of its modified forms). Throws std::system_error when inputFd is not a terminal or
// refuses raw mode.
class LinuxTerminal : public Display, public KeySource, public TerminalSignalTarget {
 public:
  LinuxTerminal(int inputFd, int outputFd, TerminalOptions options);
  ~LinuxTerminal() override;
  LinuxTerminal(const LinuxTerminal&) = delete;
  LinuxTerminal& operator=(const LinuxTerminal&) = delete;

  void update(const CellGrid& grid, int border, CursorView cursor) override;
  void bell() override;

  // Waiting for a key sleeps in poll(); a lost terminal (end of input) is taken as a hang-up: SIGHUP.
  Key waitKey() override;
  std::optional<Key> pollKey() override;
  std::optional<Key> waitKeyFor(Nanoseconds timeout) override;
  void wakeWait() override { input_.wake(); }
  void discardKeys() override;

  // Gives the terminal back as it was found: the original termios, colours reset, autowrap on, the
  // cursor shown in the user's shape at the console's cursor position. Does nothing when already
  // restored. Safe to call from a signal handler.
  void restore() override;
  // 0, or the errno of the last give-back that the terminal refused.
  int restoreError() const { return restoreError_; }
  // Hands the terminal over to a command: restore(), after any soft-blink drawing in progress, with
  // the cursor shown as an underline at `cursor`.
  void suspend(ScreenPosition cursor);
  // Takes the terminal back after suspend(); the next update redraws the whole frame, since the
  // command wrote on the terminal. Throws std::system_error when the terminal refuses raw mode.
  void resume();
  // Where the terminal's cursor stands, in console coordinates (clamped to the grid), asked with
  // CSI 6n; none when no answer comes within `timeout`. Keys that arrive meanwhile are kept.
  std::optional<ScreenPosition> queryCursorPosition(Nanoseconds timeout);

  // Called by the SIGWINCH handler: the next wait or update redraws for the new size.
  void noteResize() override;
  // Called by the SIGTSTP handler: stops the process with the terminal given back meanwhile, and
  // when the process continues takes the terminal back and redraws. Safe in a signal handler.
  void stopProcess() override;

 private:
  void takeOver();
  void applyPendingResize();
  void noteCursorForRestore(ScreenPosition position);

  int outputFd_;
  RawModeGuard rawMode_;
  TerminalOutput output_;
  TerminalInput input_;
  std::unique_ptr<SoftBlinkTimer> softBlink_;
  // Where the console's cursor stands on the terminal, for restore() in a signal handler.
  std::atomic<int> restoreRow_{1};
  std::atomic<int> restoreColumn_{1};
  std::atomic<int> restoreError_{0};
};

}  // namespace orx
