#pragma once

#include <termios.h>

#include <atomic>

namespace orx {

// Owns a terminal's modes: raw mode (no echo, no line editing, no signals from the keyboard, 8-bit
// bytes, no output processing) while entered, and the modes it was found in otherwise.
class RawModeGuard {
 public:
  // Throws std::system_error when the descriptor is not a terminal.
  explicit RawModeGuard(int descriptor);
  // Leaves raw mode.
  ~RawModeGuard();
  RawModeGuard(const RawModeGuard&) = delete;
  RawModeGuard& operator=(const RawModeGuard&) = delete;

  // Throws std::system_error when the terminal refuses the modes.
  void enter();
  // Puts the modes back as they were found; does nothing when not in raw mode. Returns 0, or the
  // errno of a terminal that refused. Safe in a signal handler.
  int leave();
  bool entered() const { return entered_; }

 private:
  int descriptor_;
  termios original_{};
  termios raw_{};
  std::atomic<bool> entered_{false};
};

}  // namespace orx
