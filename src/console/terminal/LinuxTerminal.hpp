#pragma once

#include <termios.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "console/CellGrid.hpp"
#include "console/Platform.hpp"
#include "console/terminal/KeyDecoder.hpp"
#include "console/terminal/TerminalRenderer.hpp"

namespace orx {

struct TerminalOptions {
  bool trueColor = false;  // see colourTermAllowsTrueColor
  bool softBlink = false;  // blink the blinking cells by redrawing them, for terminals that never blink
};

// Whether the value of COLORTERM (nullptr when unset) says the terminal takes 24-bit colours.
bool colourTermAllowsTrueColor(const char* colourTerm);

// The console's display and keyboard on a real terminal. The constructor puts the terminal in raw
// mode with autowrap off and the cursor hidden, and learns its size; restore() (and the destructor)
// puts it back as it was found. The screen is not switched to an alternate one: the last frame stays
// after the end, with the cursor at the console's cursor position.
//
// Keys: Ctrl+C arrives as the character 3 (signals from the keyboard are off); Ctrl+Break is the
// Pause key where the terminal sends one (the Linux console's ESC [ P, the kitty keyboard protocol's
// Pause in any of its modified forms). Throws std::system_error when inputFd is not a terminal.
class LinuxTerminal : public Display, public KeySource {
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
  void discardKeys() override;

  // Gives the terminal back as it was found: the original termios, colours reset, autowrap on, the
  // cursor shown in the user's shape at the console's cursor position. Does nothing when already
  // restored. Safe to call from a signal handler.
  void restore();
  // Hands the terminal over to a command: restore(), after any soft-blink drawing in progress, with
  // the cursor shown as an underline at `cursor`.
  void suspend(ScreenPosition cursor);
  // Takes the terminal back after suspend(); the next update redraws the whole frame, since the
  // command wrote on the terminal.
  void resume();
  // Where the terminal's cursor stands, in console coordinates (clamped to the grid), asked with
  // CSI 6n; none when no answer comes within `timeout`. Keys that arrive meanwhile are kept.
  std::optional<ScreenPosition> queryCursorPosition(Nanoseconds timeout);

  // Called by the SIGWINCH handler: the next wait or update redraws for the new size.
  void noteResize();
  // Called by the SIGTSTP handler: stops the process with the terminal given back meanwhile, and
  // when the process continues takes the terminal back and redraws. Safe in a signal handler.
  void stopProcess();

 private:
  void enterRawMode();
  void readTerminalSize();
  void applyPendingResize();
  void drainWakeUps();
  bool readInput(int timeoutMilliseconds);
  void renderAndWrite();
  void writeAll(const char* data, std::size_t length);
  void blinkLoop();
  static bool blinkPhaseOn();

  int inputFd_;
  int outputFd_;
  TerminalOptions options_;
  termios original_{};
  termios rawModes_{};
  std::atomic<bool> raw_{false};
  std::atomic<bool> blinkDrawing_{false};  // the soft-blink thread is drawing a frame
  int wakeRead_ = -1;  // written by noteResize to wake a waiting poll()
  int wakeWrite_ = -1;
  std::atomic<bool> resizePending_{false};
  // The console's cursor on the terminal, for restore().
  std::atomic<int> restoreRow_{1};
  std::atomic<int> restoreColumn_{1};

  KeyDecoder decoder_;

  // The renderer and the last frame are shared with the soft-blink thread.
  std::mutex frameMutex_;
  TerminalRenderer renderer_;
  CellGrid frame_;
  int frameBorder_ = 0;
  CursorView frameCursor_;
  bool haveFrame_ = false;
  std::string output_;
  std::condition_variable blinkWake_;
  bool stopBlinking_ = false;
  std::thread blinker_;
};

// Installs the handlers that give the terminal back on every way out: SIGTERM, SIGHUP, SIGINT and
// SIGQUIT, and the fatal SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT, restore the terminal and then
// raise the signal again with its default action; SIGWINCH redraws for the new size; SIGTSTP stops
// the program with the terminal given back until it continues; exit() restores. The back end's own
// threads block the signals from outside, so that these handlers run on the flow's thread.
// One terminal at a time: a later call replaces the earlier terminal.
void installTerminalSignalHandlers(LinuxTerminal& terminal);

}  // namespace orx
