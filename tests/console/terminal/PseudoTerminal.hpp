#pragma once

// A pseudo-terminal for tests of the terminal back end, and a screen that shows what is written on it.

#include <termios.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "support/EmulatedTerminal.hpp"

namespace orx::testing {

// The terminal modes of a tty, and whether two sets of modes are the same.
termios modesOf(int fd);
bool sameModes(const termios& a, const termios& b);

class PseudoTerminal {
 public:
  explicit PseudoTerminal(int rows = 25, int columns = 80);
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  int master() const { return master_; }
  int slave() const { return slave_; }
  void resize(int rows, int columns);
  // Writes bytes as if typed on the terminal's keyboard.
  void type(std::string_view bytes);

 private:
  int master_ = -1;
  int slave_ = -1;
};

// Reads the pty's output on a thread of its own into an emulated terminal, which answers queries
// (CSI 6n) back into the pty as a real terminal does.
class PtyScreen {
 public:
  PtyScreen(PseudoTerminal& pty, int rows = 25, int columns = 80);
  ~PtyScreen();
  PtyScreen(const PtyScreen&) = delete;
  PtyScreen& operator=(const PtyScreen&) = delete;

  // Waits until nothing has come for a moment, then runs `look` on the screen and every byte received.
  template <typename Look>
  auto inspect(Look look) {
    settle();
    std::lock_guard lock(mutex_);
    return look(screen_, std::as_const(received_));
  }
  void resize(int rows, int columns);

 private:
  void settle();
  void readLoop();

  PseudoTerminal& pty_;
  std::mutex mutex_;
  EmulatedTerminal screen_;
  std::string received_;
  std::atomic<std::chrono::steady_clock::rep> lastActivity_;
  std::atomic<bool> stop_{false};
  std::thread reader_;
};

}  // namespace orx::testing
