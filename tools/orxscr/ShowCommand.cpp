#include "ShowCommand.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "Reporting.hpp"
#include "console/posix/FileHelpers.hpp"
#include "console/terminal/LinuxTerminal.hpp"
#include "console/terminal/TerminalCapabilities.hpp"
#include "console/terminal/TerminalRenderer.hpp"

namespace orx::orxscr {
namespace {

TerminalOptions terminalOptions() {
  return {.trueColor = colourTermAllowsTrueColor(std::getenv("COLORTERM")),
          .softBlink = false,
          .backgroundColourErase = terminalErasesInBackgroundColour(std::getenv("TERM"))};
}

// Draws the image once with orxterm's renderer, then hands the output back with its cursor on the
// line below the picture: for a pipe, a file, or a script that asked not to wait.
int printImage(const CellGrid& grid) {
  const TerminalOptions options = terminalOptions();
  TerminalRenderer renderer(RenderStyle{options.trueColor, options.softBlink, options.backgroundColourErase});
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    renderer.resize(size.ws_row, size.ws_col);
  }
  constexpr std::string_view autowrapOff = "\x1b[?7l";
  constexpr std::string_view colourResetAutowrapOnCursorShown = "\x1b[0m\x1b[?7h\x1b[?25h";
  std::string out(autowrapOff);
  renderer.render(grid, 0, {}, true, out);
  const TerminalPosition lastRow = renderer.terminalPosition({screenRows, 1});
  out += colourResetAutowrapOnCursorShown;
  out += "\x1b[" + std::to_string(lastRow.row) + ";1H\r\n";
  if (!writeAll(STDOUT_FILENO, out)) {
    std::perror("orxscr: standard output");
    return exitBadInput;
  }
  return 0;
}

// The terminal on its alternate screen, as a pager holds it: the picture is drawn there and the
// user's screen comes back as it was when the terminal is given back, on every way out the signal
// handlers cover too.
class AlternateScreen : public TerminalSignalTarget {
 public:
  // Throws std::system_error when the terminal refuses raw mode; the screen is then left as it was.
  AlternateScreen() : terminal_(STDIN_FILENO, STDOUT_FILENO, terminalOptions()) {
    entered_ = writeAll(STDOUT_FILENO, enterSequence);
    installTerminalSignalHandlers(*this);
  }
  ~AlternateScreen() override {
    restore();
    releaseTerminalSignalHandlers(*this);
  }
  AlternateScreen(const AlternateScreen&) = delete;
  AlternateScreen& operator=(const AlternateScreen&) = delete;

  LinuxTerminal& terminal() { return terminal_; }

  void restore() override {
    terminal_.restore();
    if (entered_.exchange(false)) writeAll(STDOUT_FILENO, leaveSequence);
  }
  void noteResize() override { terminal_.noteResize(); }
  void stopProcess() override {
    // The stopped process leaves the user's screen shown; continuing takes the picture's back.
    if (entered_.exchange(false)) writeAll(STDOUT_FILENO, leaveSequence);
    terminal_.stopProcess();
    entered_ = writeAll(STDOUT_FILENO, enterSequence);
    terminal_.noteResize();
  }

 private:
  static constexpr std::string_view enterSequence = "\x1b[?1049h";
  static constexpr std::string_view leaveSequence = "\x1b[?1049l";

  LinuxTerminal terminal_;
  std::atomic<bool> entered_{false};
};

// Shows the image until a key is pressed, then gives the terminal back as it was.
int holdImage(const CellGrid& grid) {
  try {
    AlternateScreen screen;
    screen.terminal().update(grid, 0, {});
    screen.terminal().waitKey();
    screen.restore();
    if (const int error = screen.terminal().restoreError(); error != 0) {
      std::fprintf(stderr, "orxscr: cannot give the terminal back its modes: %s\n",
                   std::generic_category().message(error).c_str());
      return exitBadInput;
    }
  } catch (const std::system_error& failure) {
    std::fprintf(stderr, "orxscr: the terminal: %s\n", failure.what());
    return exitBadInput;
  }
  return 0;
}

}  // namespace

int showCommand(std::span<const std::string_view> arguments) {
  bool wait = true;
  std::optional<std::filesystem::path> imagePath;
  for (const std::string_view argument : arguments) {
    if (argument == "--no-wait") {
      wait = false;
    } else if (argument.starts_with("-") && argument.size() > 1) {
      return usageError("show: unknown option '" + std::string(argument) + "'");
    } else if (imagePath) {
      return usageError("show takes one image file");
    } else {
      imagePath = argument;
    }
  }
  if (!imagePath) return usageError("show takes an image file");
  CellGrid grid;
  if (const int status = loadImage(*imagePath, grid); status != 0) return status;
  // Waiting needs keys from the terminal it draws on; a script's pipe or file never waits.
  const bool onTerminal = isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1;
  return wait && onTerminal ? holdImage(grid) : printImage(grid);
}

}  // namespace orx::orxscr
