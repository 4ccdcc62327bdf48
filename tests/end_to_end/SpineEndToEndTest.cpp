/*
 * Runs the real program and checks what its user would see: the screen, the exit status and the
 * terminal modes left behind. Most tests write a data folder, start a session on a pseudo-terminal
 * through the launch helper, then alternate between waiting for a text and typing the next key.
 * That order matters, since a key sent before its prompt shows may reach another step of the run.
 * The last test uses plain pipes instead, to see what happens with no terminal at all.
 */
#include <gtest/gtest.h>


#include <csignal>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "PtySession.hpp"
#include "support/TempDirectory.hpp"
#include "support/process/ChildProcess.hpp"

namespace orx::testing {
namespace {

using namespace std::chrono_literals;

// The limit of a single wait, not of a test: one with several waits may take longer in total.
constexpr auto screenTimeout = 20s;

// The explicit length 7 keeps the zero bytes: without it the string would end after its first
// byte. The loop then adds 2000 two-byte cells, 4000 bytes.
std::string titleImage() {
  std::string bytes("\xFD\x00\xB8\x00\x00\xA0\x0F", 7);
  for (int cell = 0; cell < 2000; ++cell) bytes += "#\x1E";
  return bytes;
}

// Takes text, not a character, because a box-drawing glyph is several bytes in UTF-8 and
// std::string's fill constructor repeats single bytes.
std::string repeated(std::string_view text, int times) {
  std::string line;
  for (int i = 0; i < times; ++i) line += text;
  return line;
}

// A caller's own arguments replace the default list, so a test that still wants --fast must name
// it again.
PtyLaunch orxterm(const TempDirectory& directory, std::vector<std::string> arguments = {"--fast"}) {
  return {ORXTERM_BINARY, std::move(arguments), directory.path(), {}};
}

// Compares against ranges, so that the exact shades of the palette don't matter: 255,255,85 on
// 170,0,0 passes, white text fails on its blue.
bool isYellowOnRed(const VTermScreenCell& cell) {
  return cell.fg.rgb.red > 200 && cell.fg.rgb.green > 200 && cell.fg.rgb.blue < 128 && cell.bg.rgb.red > 100 &&
         cell.bg.rgb.green < 64 && cell.bg.rgb.blue < 64;
}

TEST(SpineEndToEnd, ReachesTheWarningAndCtrlCEndsTheRunWithTheTerminalRestored) {
  TempDirectory directory;
  directory.write("USR.SCR", titleImage());
  PtySession session(orxterm(directory));
  ASSERT_TRUE(session.waitForText("ENTER YOUR ACCESS CODE:", screenTimeout)) << session.screenText();

  EXPECT_EQ(session.rowText(1), "╔" + repeated("═", 78) + "╗");
  // The bar is one column but three bytes in UTF-8, hence the 3.
  EXPECT_EQ(session.rowText(2).substr(0, 3), "║");
  // The bar fills column 1 and the 32 blanks columns 2 to 33, so the title begins at column 34,
  // one of the cells tested for colour below.
  EXPECT_NE(session.rowText(2).find("║" + std::string(32, ' ') + "O R V A L I S"), std::string::npos);
  EXPECT_EQ(session.cell(6, 36).chars[0], 0x2500u);
  EXPECT_EQ(session.cell(20, 11).chars[0], static_cast<std::uint32_t>('E'));
  for (const auto& [row, column] : {std::pair{1, 1}, {2, 34}, {12, 40}, {24, 80}}) {
    EXPECT_TRUE(isYellowOnRed(session.cell(row, column))) << row << "," << column;
  }

  // Ctrl-C goes in as a typed byte, not as a signal sent to the process.
  session.write("\x03");
  ASSERT_TRUE(session.waitForText("Hit any key to return to system", screenTimeout)) << session.screenText();
  EXPECT_NE(session.rowText(20).find("*Break*"), std::string::npos) << session.rowText(20);
  // Keys pressed during the short pause after the message are dropped.
  std::this_thread::sleep_for(1s);
  session.write("x");
  EXPECT_EQ(session.waitForExit(screenTimeout), 0);
  EXPECT_TRUE(sameModes(session.modesAtStart(), session.modesNow()));
}

TEST(SpineEndToEnd, WithLoopEveryEndStartsOverAtTheTitleUntilASignalFromOutside) {
  TempDirectory directory;
  directory.write("USR.SCR", titleImage());
  PtySession session(orxterm(directory, {"--fast", "--loop"}));
  // The second round shows that a pass begun by the loop can itself be ended and followed by
  // another.
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(session.waitForText("DIALING", screenTimeout)) << session.screenText();
    ASSERT_TRUE(session.waitForText("ENTER YOUR ACCESS CODE:", screenTimeout)) << session.screenText();
    session.write("\x03");
    ASSERT_TRUE(session.waitForText("Hit any key to return to system", screenTimeout)) << session.screenText();
    std::this_thread::sleep_for(1s);
    session.write("x");
  }
  ASSERT_TRUE(session.waitForText("DIALING", screenTimeout)) << session.screenText();
  session.signal(SIGTERM);
  // 128 plus the signal's number, as shells report it: 143 where SIGTERM is 15.
  EXPECT_EQ(session.waitForExit(screenTimeout), 128 + SIGTERM);
  EXPECT_TRUE(sameModes(session.modesAtStart(), session.modesNow()));
}

TEST(SpineEndToEnd, WithoutATitleImageTheNoticeAsksForEnterAndTheRunEnds) {
  TempDirectory directory;
  // Started elsewhere, it changes to the data directory first.
  PtySession session({ORXTERM_BINARY, {"--fast", "-C", directory.path().filename().string()},
                      directory.path().parent_path(), {}});
  const std::string prompt = "THE FILE USR.SCR IS MISSING, PRESS ENTER ";
  ASSERT_TRUE(session.waitForText(prompt, screenTimeout)) << session.screenText();
  // Offset 19 is column 20; the 41 characters, final blank included, reach column 60.
  EXPECT_EQ(session.rowText(12).substr(19, prompt.size()), prompt);

  session.write("\r");
  EXPECT_EQ(session.waitForExit(screenTimeout), 0);
  EXPECT_TRUE(sameModes(session.modesAtStart(), session.modesNow()));
  // After the run, on the terminal given back: the way to a data folder.
  EXPECT_NE(session.output().find("this folder has no USR.SCR; orxterm --init DIR"), std::string::npos);
}

TEST(SpineEndToEnd, ABadOptionIsRefusedBeforeTheTerminalIsTouched) {
  TempDirectory directory;
  PtySession session(orxterm(directory, {"--lock-threshold", "12"}));
  EXPECT_EQ(session.waitForExit(screenTimeout), 2);
  EXPECT_NE(session.output().find("--lock-threshold"), std::string::npos);
  // With no escape byte in the output, no control sequence was sent.
  EXPECT_EQ(session.output().find('\x1b'), std::string::npos) << session.output();
  EXPECT_TRUE(sameModes(session.modesAtStart(), session.modesNow()));
}

TEST(SpineEndToEnd, WithoutATerminalOrDesktopOnlyHelpAndVersionRun) {
  struct Case {
    std::string arguments;
    int status;
    std::string standardOutput;  // how it begins
    std::string inTheError;      // empty: no error at all
  };
  const std::vector<Case> cases = {
      {"--fast", 2, "", "not a terminal, and no window can be opened"},
      {"--help", 0, "Usage: orxterm [options]\n", ""},
      {"--version", 0, "orxterm ", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    // No desktop either, so that no window opens instead.
    const RunResult run = runToEnd({.arguments = {ORXTERM_BINARY, c.arguments},
                                    .removed = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"},
                                    .errors = ProcessStream::captured()});
    EXPECT_EQ(run.exitStatus, c.status);
    const std::string& output = run.output;
    EXPECT_EQ(output.substr(0, c.standardOutput.size()), c.standardOutput);
    // An empty prefix matches any output, so this line is what makes the refused run print nothing
    // there.
    EXPECT_EQ(output.empty(), c.standardOutput.empty());
    const std::string& message = run.errors;
    if (c.inTheError.empty()) {
      EXPECT_EQ(message, "");
    } else {
      EXPECT_NE(message.find(c.inTheError), std::string::npos) << message;
      // Exactly one newline keeps the error to a single line.
      EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
    }
  }
}

}  // namespace
}  // namespace orx::testing
