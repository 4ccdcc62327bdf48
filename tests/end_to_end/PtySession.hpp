#pragma once

// A program run on a pseudo-terminal of 25 rows by 80 columns, its output decoded by a terminal
// emulator, for tests that drive the real binary as a user at a terminal would.

#include <termios.h>
#include <vterm.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "footage/TerminalEmulator.hpp"
#include "support/process/ChildProcess.hpp"

namespace orx::testing {

struct PtyLaunch {
  std::string program;
  std::vector<std::string> arguments;
  std::filesystem::path directory = ".";
  // Variables set (a value) or removed (none) on top of this process's environment.
  std::vector<std::pair<std::string, std::optional<std::string>>> environment;
};

class PtySession {
 public:
  using Milliseconds = std::chrono::milliseconds;

  // Opens the pty, records its modes and starts the program on it with TERM=xterm-256color and
  // COLORTERM removed (unless the launch says otherwise). Throws std::runtime_error when it cannot.
  explicit PtySession(const PtyLaunch& launch);
  // Kills the program if it still runs.
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Types these bytes at the terminal.
  void write(std::string_view bytes);
  // Sends the program a signal from outside, as kill(1) would.
  void signal(int number);
  // Reads what the program writes, for at most `timeout`, into the screen. False when nothing came.
  bool pump(Milliseconds timeout);
  // Pumps until `text` (UTF-8) stands on a row of the screen, or the timeout has passed.
  bool waitForText(std::string_view text, Milliseconds timeout);
  // Pumps until the program has ended; its exit status (128 + the signal when a signal ended it), or
  // none on timeout.
  std::optional<int> waitForExit(Milliseconds timeout);

  // Row (1-25) as UTF-8 text, blanks included; a cell, 1-based, with its colours converted to RGB.
  std::string rowText(int row) const;
  VTermScreenCell cell(int row, int column) const;
  // A cell with its colours as the terminal was given them: an index, RGB, or the default colours.
  VTermScreenCell cellAsWritten(int row, int column) const;
  std::string screenText() const;

  // The terminal's modes before the program started, and now.
  const termios& modesAtStart() const { return modesAtStart_; }
  termios modesNow() const;
  // Every byte the program wrote.
  const std::string& output() const { return output_; }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::unique_ptr<ChildProcess> child_;
  termios modesAtStart_{};
  // With the alternate screen, as xterm has, for programs that hold the screen as a pager does.
  TerminalEmulator terminal_{25, 80, true};
  std::string output_;
};

// Whether two sets of terminal modes agree in every flag and control character the program may change.
bool sameModes(const termios& a, const termios& b);

}  // namespace orx::testing
