// The terminal back end in a process of its own on a pseudo-terminal: the ways out of the program, and
// commands run on the terminal.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>

#include "PseudoTerminal.hpp"
#include "console/ConsoleFailure.hpp"
#include "console/linux/LinuxTerminal.hpp"
#include "console/linux/ShellCommandRunner.hpp"
#include "support/TempDirectory.hpp"

namespace orx {
namespace {

using testing::EmulatedTerminal;
using testing::PseudoTerminal;
using testing::PtyScreen;
using testing::modesOf;
using testing::sameModes;
using testing::TempDirectory;

// Reads what a child wrote to a pipe until it closes it or `seconds` pass.
std::string readUntilClosed(int fd, int seconds = 20) {
  std::string text;
  pollfd ready{fd, POLLIN, 0};
  // The timeout starts again at each poll, so it limits each silence between writes; when it runs
  // out, the text read so far is returned.
  while (poll(&ready, 1, seconds * 1000) > 0) {
    char bytes[256];
    const ssize_t length = read(fd, bytes, sizeof bytes);
    // A length of 0 is the end of the pipe, which comes only once no process holds its write end
    // open.
    if (length <= 0) break;
    text.append(bytes, static_cast<std::size_t>(length));
  }
  return text;
}

// Collects what waits on the terminal until 100 ms bring nothing more, or until poll reports
// something other than data, such as a hang-up.
std::string drain(int fd) {
  std::string text;
  pollfd ready{fd, POLLIN, 0};
  while (poll(&ready, 1, 100) > 0 && (ready.revents & POLLIN) != 0) {
    char bytes[4096];
    const ssize_t length = read(fd, bytes, sizeof bytes);
    if (length <= 0) break;
    text.append(bytes, static_cast<std::size_t>(length));
  }
  return text;
}

enum class WayOut { signalFromOutside, fatalError, exitCall };

struct ExitCase {
  const char* name;
  WayOut wayOut;
  int signalNumber;  // the signal sent, or the one the process dies of
};

class TerminalWaysOut : public ::testing::TestWithParam<ExitCase> {};

// The uncaught exception expects SIGABRT because std::terminate aborts by default. The 0 of the
// exit case is not looked at.
INSTANTIATE_TEST_SUITE_P(
    WaysOut, TerminalWaysOut,
    ::testing::Values(ExitCase{"Sigterm", WayOut::signalFromOutside, SIGTERM},
                      ExitCase{"Sighup", WayOut::signalFromOutside, SIGHUP},
                      ExitCase{"Sigint", WayOut::signalFromOutside, SIGINT},
                      ExitCase{"Sigquit", WayOut::signalFromOutside, SIGQUIT},
                      ExitCase{"Sigsegv", WayOut::signalFromOutside, SIGSEGV},
                      ExitCase{"UncaughtException", WayOut::fatalError, SIGABRT},
                      ExitCase{"Exit", WayOut::exitCall, 0}),
    [](const ::testing::TestParamInfo<ExitCase>& info) { return info.param.name; });

// The child takes the terminal over, draws and ends in the way under test; the parent then
// compares the modes with those from before the fork and looks at the last bytes sent.
TEST_P(TerminalWaysOut, GiveTheTerminalBackAsItWasFound) {
  PseudoTerminal pty;
  const termios before = modesOf(pty.slave());
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(ready[0]);
    // None of the ways out runs this object's destructor: std::exit does not unwind the stack, and
    // the others kill the process. The terminal has to be given back by other means.
    LinuxTerminal terminal(pty.slave(), pty.slave(), {});
    installTerminalSignalHandlers(terminal);
    CellGrid grid;
    grid.at(3, 3) = {'X', 0x4E};
    terminal.update(grid, 0, {{3, 4}, CursorShape::underline});
    if (GetParam().wayOut == WayOut::exitCall) std::exit(0);
    // Thrown in a thread of its own, the exception cannot be caught by the test framework around
    // the test's body, so it ends the process.
    if (GetParam().wayOut == WayOut::fatalError) std::thread([] { throw std::runtime_error("fatal"); }).join();
    // The byte goes out only after the handlers are installed and the picture is drawn; a signal
    // sent earlier would test nothing but its default action.
    [[maybe_unused]] const auto written = write(ready[1], "r", 1);
    for (;;) pause();
  }
  // With its own write end closed, the parent reads end of file instead of hanging if the child
  // dies before it is ready.
  close(ready[1]);
  if (GetParam().wayOut == WayOut::signalFromOutside) {
    char signal = 0;
    ASSERT_EQ(read(ready[0], &signal, 1), 1);
    kill(child, GetParam().signalNumber);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  close(ready[0]);
  if (GetParam().wayOut == WayOut::exitCall) {
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  } else {
    // Dying of the signal itself, not exiting with a code, tells whoever started the program why
    // it ended.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), GetParam().signalNumber);
  }
  EXPECT_TRUE(sameModes(modesOf(pty.slave()), before));
  const std::string output = drain(pty.master());
  // Cursor to row 3, column 4, where the update left it; then plain attributes, automatic wrap on,
  // the default cursor shape and the cursor visible. Only the tail of the output is compared,
  // since the drawing comes before it.
  const std::string giveBack = "\x1b[3;4H\x1b[0m\x1b[?7h\x1b[0 q\x1b[?25h";
  ASSERT_GE(output.size(), giveBack.size());
  EXPECT_EQ(output.substr(output.size() - giveBack.size()), giveBack);
}

TEST(TerminalResize, TheResizeSignalRedrawsCentredWhileAKeyIsAwaited) {
  PseudoTerminal pty;
  CellGrid grid;
  // The letters repeat every 26 cells and a row has 80, so each row starts two letters further on
  // (A, C, E) and a picture shifted by a row shows.
  for (std::size_t i = 0; i < grid.cells().size(); ++i) grid.cells()[i] = {static_cast<std::uint8_t>('A' + i % 26), 0x1E};
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(ready[0]);
    // Makes the pseudo-terminal the child's controlling terminal and its standard streams; without
    // that the kernel would not send it the resize signal.
    if (login_tty(pty.slave()) != 0) _exit(2);
    {
      LinuxTerminal terminal(STDIN_FILENO, STDOUT_FILENO, {});
      installTerminalSignalHandlers(terminal);
      terminal.update(grid, 4, {});
      [[maybe_unused]] const auto written = write(ready[1], "r", 1);
      terminal.waitKey();
    }
    // The block above has ended, so the terminal's destructor has run; _exit then skips the exit
    // handlers and buffers inherited from the test process.
    _exit(0);
  }
  close(ready[1]);
  PtyScreen screen(pty);
  char signal = 0;
  ASSERT_EQ(read(ready[0], &signal, 1), 1);
  close(ready[0]);
  screen.inspect([&](const EmulatedTerminal& shown, const std::string&) {
    EXPECT_EQ(shown.differenceFrom(grid, {}, true), "");
  });
  // The emulator takes the new size first, because the redraw may arrive as soon as the kernel is
  // told. In 27 rows of 84 columns, the 25 by 80 grid leaves 1 row above and 2 columns at the
  // left.
  screen.resize(27, 84);
  pty.resize(27, 84);  // the kernel sends SIGWINCH to the program on the terminal
  screen.inspect([&](const EmulatedTerminal& shown, const std::string&) {
    EXPECT_EQ(shown.differenceFrom(grid, {}, true, 1, 2), "");
    EXPECT_TRUE(shown.backgroundIs(1, 1, 4, {}));
  });
  pty.type("q");
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

struct CommandCase {
  const char* name;
  const char* commandLine;
  const char* interpreter;  // COMSPEC relative to the test's folder; nullptr leaves it unset
  std::string expected;     // what the child reports
  const char* argumentsSeen;  // what the stand-in interpreter saw, when one is used
};

class CommandsOnTheTerminal : public ::testing::TestWithParam<CommandCase> {};

INSTANTIATE_TEST_SUITE_P(
    Commands, CommandsOnTheTerminal,
    ::testing::Values(
        CommandCase{"CursorTakenOverFromTheCommand", "printf '\\033[10;20H'", nullptr, "at 10,20 raw", nullptr},
        CommandCase{"CommandSeesTheNormalModes", "stty -a > modes", nullptr, "at 5,5 raw", nullptr},
        CommandCase{"ComspecGetsDashCAndTheLine", "echo one two", "shell.sh", "at 5,5 raw", "2:-c echo one two\n"},
        CommandCase{"EmptyLineStartsItInteractively", "", "shell.sh", "at 5,5 raw", "0:\n"},
        CommandCase{"MissingInterpreterFails", "true", "missing.sh", "illegal function call raw", nullptr},
        CommandCase{"InterpreterThatCannotRunFails", "true", "modes.txt", "illegal function call raw", nullptr}),
    [](const ::testing::TestParamInfo<CommandCase>& info) { return info.param.name; });

TEST_P(CommandsOnTheTerminal, RunOnTheTerminalInItsNormalModeAndGiveItBack) {
  const CommandCase& c = GetParam();
  TempDirectory folder;
  // The script notes the number of its arguments and the arguments themselves in a file beside it,
  // found through its own path.
  folder.write("shell.sh", "#!/bin/sh\necho \"$#:$*\" > \"$(dirname \"$0\")/arguments\"\n");
  folder.write("modes.txt", "not a program\n");
  std::filesystem::permissions(folder.path() / "shell.sh", std::filesystem::perms::owner_all);
  PseudoTerminal pty;
  int result[2];
  ASSERT_EQ(pipe(result), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(result[0]);
    // The working folder is where a command's relative output file, such as modes, is created.
    if (chdir(folder.path().c_str()) != 0 || login_tty(pty.slave()) != 0) _exit(2);
    if (c.interpreter != nullptr) {
      setenv("COMSPEC", (folder.path() / c.interpreter).c_str(), 1);
    } else {
      unsetenv("COMSPEC");
    }
    // Kept outside the block so that it is sent only after the terminal has been given back.
    std::string report;
    {
      LinuxTerminal terminal(STDIN_FILENO, STDOUT_FILENO, {});
      ShellCommandRunner runner(terminal);
      terminal.update(CellGrid{}, 0, {{5, 5}, CursorShape::hidden});
      try {
        const ScreenPosition position = runner.run(c.commandLine, {5, 5});
        report = "at " + std::to_string(position.row) + "," + std::to_string(position.column);
      } catch (const ConsoleFailure& failure) {
        report = failure.kind() == ConsoleFailure::Kind::outOfMemory ? "out of memory" : "illegal function call";
      }
      // Looked at while the terminal object still lives: canonical input must be off again after
      // the command, and also after one that failed to start.
      if ((modesOf(STDIN_FILENO).c_lflag & ICANON) == 0) report += " raw";
    }
    [[maybe_unused]] const auto written = write(result[1], report.data(), report.size());
    _exit(0);
  }
  close(result[1]);
  PtyScreen screen(pty);  // the terminal that answers the question for the cursor position
  const std::string report = readUntilClosed(result[0]);
  close(result[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(report, c.expected);
  if (c.argumentsSeen != nullptr) {
    EXPECT_EQ(folder.read("arguments"), c.argumentsSeen);
  }
  if (folder.exists("modes")) {
    const std::string modes = folder.read("modes");
    // stty writes a mode that is off with a minus sign, so the leading space accepts only the mode
    // switched on; the space after echo keeps out names such as echoe.
    EXPECT_NE(modes.find(" icanon"), std::string::npos) << modes;
    EXPECT_NE(modes.find(" echo "), std::string::npos) << modes;
  }
}

}  // namespace
}  // namespace orx
