// The terminal back end in a process of its own on a pseudo-terminal: the ways out of the program, and
// commands run on the terminal.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "PseudoTerminal.hpp"
#include "console/ConsoleFailure.hpp"
#include "console/terminal/LinuxTerminal.hpp"
#include "console/terminal/ShellCommandRunner.hpp"
#include "support/TempDirectory.hpp"
#include "support/process/ForkedChild.hpp"

namespace orx {
namespace {

using testing::EmulatedTerminal;
using testing::ForkedChild;
using testing::PseudoTerminal;
using testing::PtyScreen;
using testing::modesOf;
using testing::sameModes;
using testing::TempDirectory;

// Collects what is waiting on the descriptor, stopping once nothing new has come for 100 ms, at
// the end of the stream or on a read error. It suits output whose writer has already finished,
// since a longer pause in the writing would cut the text short.
std::string drain(int fd) {
  std::string text;
  pollfd ready{fd, POLLIN, 0};
  // A hang-up alone also makes poll return a positive count, so POLLIN is tested too.
  while (poll(&ready, 1, 100) > 0 && (ready.revents & POLLIN) != 0) {
    char bytes[4096];
    const ssize_t length = read(fd, bytes, sizeof bytes);
    if (length <= 0) break;
    text.append(bytes, static_cast<std::size_t>(length));
  }
  return text;
}

// signalFromOutside waits for the parent's signal. The other two end the child from within:
// fatalError by an exception that nothing catches, which aborts, and exitCall by std::exit.
enum class WayOut { signalFromOutside, fatalError, exitCall };

struct ExitCase {
  const char* name;
  WayOut wayOut;
  int signalNumber;  // the signal sent, or the one the process dies of
};

class TerminalWaysOut : public ::testing::TestWithParam<ExitCase> {};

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

// The child takes the terminal over, draws one frame and leaves in the way under test. The parent
// then checks how it ended, that the modes are as before, and that the last bytes written undo the
// display settings.
TEST_P(TerminalWaysOut, GiveTheTerminalBackAsItWasFound) {
  PseudoTerminal pty;
  // Modes belong to the terminal and not to a descriptor, so what the child changes through its
  // copy of the slave can be read here.
  const termios before = modesOf(pty.slave());
  ForkedChild child([&](int reports) {
    LinuxTerminal terminal(pty.slave(), pty.slave(), {});
    installTerminalSignalHandlers(terminal);
    CellGrid grid;
    grid.at(3, 3) = {'X', 0x4E};
    terminal.update(grid, 0, {{3, 4}, CursorShape::underline});
    // std::exit does not destroy local objects, so the destructor of `terminal` plays no part in
    // giving the terminal back here.
    if (GetParam().wayOut == WayOut::exitCall) std::exit(0);
    // An exception that leaves a thread's function calls std::terminate, whatever handlers the
    // thread that started it has. The join keeps the child from going on to its report before the
    // abort.
    if (GetParam().wayOut == WayOut::fatalError) std::thread([] { throw std::runtime_error("fatal"); }).join();
    // Tells the parent that the handlers are installed and the frame is written. A signal sent
    // sooner could end the child before there is anything to give back.
    ForkedChild::report(reports, "r");
    for (;;) pause();
  });
  if (GetParam().wayOut == WayOut::signalFromOutside) {
    ASSERT_EQ(child.reported(1), "r");
    child.signal(GetParam().signalNumber);
  }
  const int status = child.status();
  if (GetParam().wayOut == WayOut::exitCall) {
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  } else {
    ASSERT_TRUE(WIFSIGNALED(status));
    // The child must die of the signal itself. A handler that restored the terminal and then
    // exited normally would fail the WIFSIGNALED check above.
    EXPECT_EQ(WTERMSIG(status), GetParam().signalNumber);
  }
  EXPECT_TRUE(sameModes(modesOf(pty.slave()), before));
  const std::string output = drain(pty.master());
  // In order: the cursor to row 3, column 4, where the last update put it, default colours,
  // autowrap on, the terminal's own cursor shape, and the cursor visible.
  const std::string giveBack = "\x1b[3;4H\x1b[0m\x1b[?7h\x1b[0 q\x1b[?25h";
  ASSERT_GE(output.size(), giveBack.size());
  // Only the tail is compared, because the drawing of the frame comes before it.
  EXPECT_EQ(output.substr(output.size() - giveBack.size()), giveBack);
}

TEST(TerminalResize, TheResizeSignalRedrawsCentredWhileAKeyIsAwaited) {
  PseudoTerminal pty;
  CellGrid grid;
  // The letters repeat every 26 cells and a row has 80, so each row starts two letters further on:
  // row 1 with A, row 2 with C. A row drawn in the wrong place therefore shows up.
  for (std::size_t i = 0; i < grid.cells().size(); ++i) grid.cells()[i] = {static_cast<std::uint8_t>('A' + i % 26), 0x1E};
  ForkedChild child([&](int reports) {
    // Makes the slave the controlling terminal of a new session and its descriptors 0 to 2. The
    // kernel sends SIGWINCH to the foreground process group of a terminal, so without this step
    // the child would get none.
    if (login_tty(pty.slave()) != 0) return;
    LinuxTerminal terminal(STDIN_FILENO, STDOUT_FILENO, {});
    installTerminalSignalHandlers(terminal);
    terminal.update(grid, 4, {});
    ForkedChild::report(reports, "r");
    terminal.waitKey();
  });
  PtyScreen screen(pty);
  ASSERT_EQ(child.reported(1), "r");
  screen.inspect([&](const EmulatedTerminal& shown, const std::string&) {
    EXPECT_EQ(shown.differenceFrom(grid, {}, true), "");
  });
  // The emulated screen grows first, so that it already has the new size when the redraw arrives.
  screen.resize(27, 84);
  pty.resize(27, 84);  // the kernel sends SIGWINCH to the program on the terminal
  // The 25 by 80 grid leaves 2 rows and 4 columns over in 27 by 84, so it moves down by 1 and
  // right by 2. The corner cell then lies in the margin, in border colour 4.
  screen.inspect([&](const EmulatedTerminal& shown, const std::string&) {
    EXPECT_EQ(shown.differenceFrom(grid, {}, true, 1, 2), "");
    EXPECT_TRUE(shown.backgroundIs(1, 1, 4, {}));
  });
  // The key ends waitKey, which must still be waiting after the resize, and the child runs to its
  // normal end.
  pty.type("q");
  const int status = child.status();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Follows job control as a shell would: stop the child, use the terminal meanwhile, continue the
// child, and expect the frame back on the screen.
TEST(TerminalStop, StoppedWithTheTerminalGivenBackAndTakenBackWhenContinued) {
  PseudoTerminal pty;
  const termios before = modesOf(pty.slave());
  CellGrid grid;
  grid.cells().fill({'#', 0x4F});
  ForkedChild child([&](int reports) {
    LinuxTerminal terminal(pty.slave(), pty.slave(), {});
    installTerminalSignalHandlers(terminal);
    terminal.update(grid, 4, {});
    ForkedChild::report(reports, "r");
    const Key key = terminal.waitKey();
    ForkedChild::report(reports, std::string(1, static_cast<char>(key.code)));
  });
  PtyScreen screen(pty);
  ASSERT_EQ(child.reported(1), "r");
  child.signal(SIGTSTP);
  // WUNTRACED makes the wait return for a stopped child as well as for an ended one. It also puts
  // the mode check below after the stop.
  EXPECT_TRUE(WIFSTOPPED(child.status(WUNTRACED)));
  EXPECT_TRUE(sameModes(modesOf(pty.slave()), before));
  // Clearing the screen wipes out the frame, so sending only the changes since the last update
  // would not bring it back.
  const std::string shellOutput = "\x1b[2J$ jobs\r\n";  // the shell writes on the terminal meanwhile
  ASSERT_EQ(write(pty.slave(), shellOutput.data(), shellOutput.size()), static_cast<ssize_t>(shellOutput.size()));
  child.signal(SIGCONT);
  pty.type("q");
  // The waitKey call that was under way at the stop is the one that returns this key.
  EXPECT_EQ(child.reported(1), "q");
  screen.inspect([&](const EmulatedTerminal& shown, const std::string&) {
    EXPECT_EQ(shown.differenceFrom(grid, {}, true), "") << "redrawn after the stop";
  });
  EXPECT_TRUE(WIFEXITED(child.status()));
}

struct CommandCase {
  const char* name;
  const char* commandLine;
  const char* interpreter;  // COMSPEC relative to the test's folder; nullptr leaves it unset
  // The first line of the report: the cursor position after the command or the kind of failure,
  // then " raw" when the terminal is out of line mode again.
  std::string expected;     // what the child reports
  const char* argumentsSeen;  // what the stand-in interpreter saw, when one is used
  // Empty means that the runner must have kept nothing; otherwise the text need only occur in what
  // it kept.
  const char* toldAtTheEnd = "";  // what the runner keeps for the end of the run
};

class CommandsOnTheTerminal : public ::testing::TestWithParam<CommandCase> {};

INSTANTIATE_TEST_SUITE_P(
    Commands, CommandsOnTheTerminal,
    ::testing::Values(
        CommandCase{"CursorTakenOverFromTheCommand", "printf '\\033[10;20H'", nullptr, "at 10,20 raw", nullptr},
        CommandCase{"CommandSeesTheNormalModes", "stty -a > modes", nullptr, "at 5,5 raw", nullptr},
        CommandCase{"ComspecGetsDashCAndTheLine", "echo one two", "shell.sh", "at 5,5 raw", "2:-c echo one two\n"},
        CommandCase{"EmptyLineStartsItInteractively", "", "shell.sh", "at 5,5 raw", "0:\n"},
        CommandCase{"MissingInterpreterFails", "true", "missing.sh", "illegal function call raw", nullptr,
                    "/missing.sh: No such file or directory"},
        CommandCase{"InterpreterThatCannotRunFails", "true", "modes.txt", "illegal function call raw", nullptr,
                    "/modes.txt: Permission denied"},
        CommandCase{"ExitStatusIsTold", "exit 3", nullptr, "at 5,5 raw", nullptr,
                    "the command exit 3 ended with exit status 3"},
        CommandCase{"EndBySignalIsTold", "kill -TERM $$", nullptr, "at 5,5 raw", nullptr,
                    "the command kill -TERM $$ was ended by signal 15"}),
    [](const ::testing::TestParamInfo<CommandCase>& info) { return info.param.name; });

// The child runs the command on its own pseudo-terminal and reports the outcome, while the parent
// plays the terminal and afterwards reads the files that the command left in the folder.
TEST_P(CommandsOnTheTerminal, RunOnTheTerminalInItsNormalModeAndGiveItBack) {
  const CommandCase& c = GetParam();
#ifdef ORX_TESTS_UNDER_EMULATOR
  if (c.toldAtTheEnd != nullptr && std::string_view(c.expected) == "illegal function call raw") {
    GTEST_SKIP() << "under qemu-user posix_spawn cannot report a failed exec: its child does not share the "
                    "parent's memory there";
  }
#endif
  TempDirectory folder;
  // The script writes beside itself by way of $0, so the result does not depend on the current
  // folder.
  folder.write("shell.sh", "#!/bin/sh\necho \"$#:$*\" > \"$(dirname \"$0\")/arguments\"\n");
  folder.write("modes.txt", "not a program\n");
  // Only the script becomes executable. modes.txt stays without the permission, which gives its
  // case "Permission denied".
  std::filesystem::permissions(folder.path() / "shell.sh", std::filesystem::perms::owner_all);
  PseudoTerminal pty;
  ForkedChild child([&](int reports) {
    // The change of folder lets `stty -a > modes` leave its file where the parent looks for it.
    if (chdir(folder.path().c_str()) != 0 || login_tty(pty.slave()) != 0) return;
    if (c.interpreter != nullptr) {
      setenv("COMSPEC", (folder.path() / c.interpreter).c_str(), 1);
    } else {
      unsetenv("COMSPEC");
    }
    // Declared outside the block so that it is sent only after the runner and the terminal have
    // been destroyed.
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
      // Tested while `terminal` still exists, and after a failed command too: ICANON off means
      // that the back end has its own modes in force again.
      if ((modesOf(STDIN_FILENO).c_lflag & ICANON) == 0) report += " raw";
      for (const std::string& told : runner.reports()) report += "\n" + told;
    }
    ForkedChild::report(reports, report);
  });
  // Must exist before the report is awaited, as the child cannot finish its run without the
  // answer.
  PtyScreen screen(pty);  // the terminal that answers the question for the cursor position
  const std::string reported = child.reported();
  child.status();
  const std::size_t firstLineEnd = reported.find('\n');
  EXPECT_EQ(reported.substr(0, firstLineEnd), c.expected);
  const std::string told = firstLineEnd == std::string::npos ? "" : reported.substr(firstLineEnd + 1);
  if (*c.toldAtTheEnd == '\0') {
    EXPECT_EQ(told, "");
  } else {
    // A search, because the message about an interpreter starts with the path of the temporary
    // folder.
    EXPECT_NE(told.find(c.toldAtTheEnd), std::string::npos) << told;
  }
  if (c.argumentsSeen != nullptr) {
    EXPECT_EQ(folder.read("arguments"), c.argumentsSeen);
  }
  // Only the stty case leaves this file.
  if (folder.exists("modes")) {
    const std::string modes = folder.read("modes");
    // stty writes a mode that is off with a dash, as in "-icanon", so the leading space matches
    // only a mode that is on. The space after "echo" keeps "echoe" and "echok" from matching.
    EXPECT_NE(modes.find(" icanon"), std::string::npos) << modes;
    EXPECT_NE(modes.find(" echo "), std::string::npos) << modes;
  }
}

}  // namespace
}  // namespace orx
