// The console model driving the real terminal back end on a pseudo-terminal: what an emulated terminal
// shows must be the console's grid, cell by cell, after any sequence of console operations.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "PseudoTerminal.hpp"
#include "console/ClockedTonePlayer.hpp"
#include "console/Console.hpp"
#include "console/posix/ScreenImageFile.hpp"
#include "console/terminal/LinuxTerminal.hpp"
#include "support/Fakes.hpp"

namespace orx {
namespace {

using testing::EmulatedTerminal;
using testing::PseudoTerminal;
using testing::PtyScreen;

struct TerminalConsole {
  explicit TerminalConsole(TerminalOptions options)
      : screen(pty),
        terminal(pty.slave(), pty.slave(), options),
        console(ConsoleServices{terminal, terminal, clock, tones, date, commands, screenImagesIn(".")}) {}

  void expectScreenShowsGrid(RenderStyle style, const std::string& context) {
    console.waitUntil(console.now());  // the console brings the display up to date at every wait
    screen.inspect([&](const EmulatedTerminal& shown, const std::string&) {
      EXPECT_EQ(shown.differenceFrom(console.grid(), style, true), "") << context;
    });
  }

  PseudoTerminal pty;
  PtyScreen screen;
  LinuxTerminal terminal;
  testing::VirtualClock clock;
  ClockedTonePlayer tones{clock};
  testing::FixedDate date;
  testing::FakeCommandRunner commands;
  Console console;
};

TEST(ConsoleOnTerminal, RandomOutputOperationsShowExactlyTheGrid) {
  for (const bool trueColor : {false, true}) {
    TerminalConsole rig({trueColor, false});
    std::mt19937 random(trueColor ? 7 : 11);
    auto pick = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    for (int batch = 0; batch < 25; ++batch) {
      std::string operations;
      for (int step = 0; step < 12; ++step) {
        switch (pick(0, 5)) {
          case 0:
            rig.console.setColors(pick(0, 31), pick(0, 15), pick(0, 15));
            operations += "setColors ";
            break;
          case 1:
            rig.console.clearScreen();
            operations += "clearScreen ";
            break;
          case 2:
            rig.console.locate(pick(1, 25), pick(1, 80));
            operations += "locate ";
            break;
          default: {
            // Any bytes but the bell: control bytes move the cursor, scroll and clear.
            std::string text(static_cast<std::size_t>(pick(0, 120)), ' ');
            for (char& byte : text) {
              do byte = static_cast<char>(pick(0, 255)); while (byte == 7);
            }
            rig.console.printLine(text);
            operations += "printLine ";
          }
        }
      }
      rig.expectScreenShowsGrid({trueColor, false}, operations);
    }
  }
}

TEST(ConsoleOnTerminal, LineTypedIntoThePtyIsEchoedAndEdited) {
  TerminalConsole rig({false, false});
  rig.console.setColors(14, 4, 4);
  rig.console.clearScreen();
  rig.console.locate(20, 35);
  rig.pty.type("ACD\x1b[D\x1b[D\x1b[2~B\r");  // Left, Left, Ins, B
  EXPECT_EQ(rig.console.readLine("", true), "ABCD");
  rig.expectScreenShowsGrid({false, false}, "after the entry");
}

}  // namespace
}  // namespace orx
