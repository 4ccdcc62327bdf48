/*
 * Runs the real terminal back end on a pseudo-terminal and checks both directions. For output, a
 * reader thread feeds what the back end writes into an emulated terminal, and the tests compare
 * that screen and the raw bytes with the grid they drew. For input, they type bytes into the
 * master side and read keys back. In each test the pty is declared first and the terminal last, so
 * the terminal is destroyed while its descriptors, and the screen where there is one, still exist.
 */
#include "console/terminal/LinuxTerminal.hpp"

#include <gtest/gtest.h>
#include <termios.h>
#include <vterm.h>

#include <chrono>
#include <thread>

#include "PseudoTerminal.hpp"

namespace orx {
namespace {

using namespace std::chrono_literals;
using testing::EmulatedTerminal;
using testing::PseudoTerminal;
using testing::PtyScreen;
using testing::modesOf;
using testing::sameModes;

CellGrid patternGrid(int seed) {
  CellGrid grid;
  for (std::size_t i = 0; i < grid.cells().size(); ++i) {
    // Neighbouring cells differ in both bytes. As 37 is odd, the attributes run through all 256
    // values before they repeat. Cell 10 with seed 1 gets character 11 and attribute 371 - 256 =
    // 115.
    grid.cells()[i] = {static_cast<std::uint8_t>((i + seed) % 256), static_cast<std::uint8_t>((i * 37 + seed) % 256)};
  }
  return grid;
}

TEST(LinuxTerminal, DrawsFramesOnAPseudoTerminalInBothColourModes) {
  for (const bool trueColor : {false, true}) {
    PseudoTerminal pty;
    PtyScreen screen(pty);
    LinuxTerminal terminal(pty.slave(), pty.slave(), {trueColor, false});
    const RenderStyle style{trueColor, false};
    // The frames are drawn over one another on the same terminal. A new seed changes both bytes of
    // every cell, so anything left from the previous frame would show as a difference.
    for (const int seed : {0, 1, 77}) {
      const CellGrid grid = patternGrid(seed);
      terminal.update(grid, 0, {{12, 40}, CursorShape::underline});
      screen.inspect([&](const EmulatedTerminal& shown, const std::string&) {
        EXPECT_EQ(shown.differenceFrom(grid, style, true), "") << "seed " << seed;
        EXPECT_EQ(shown.cursor(), (TerminalPosition{12, 40}));
        EXPECT_EQ(shown.cursorShape(), VTERM_PROP_CURSORSHAPE_UNDERLINE);
      });
    }
    terminal.bell();
    screen.inspect([](const EmulatedTerminal& shown, const std::string& received) {
      EXPECT_EQ(shown.bells(), 1);
      EXPECT_EQ(received.find("\x1b[?1049h"), std::string::npos) << "no alternate screen";
      EXPECT_NE(received.find("\x1b[?7l"), std::string::npos) << "autowrap off";
    });
  }
}

TEST(LinuxTerminal, SoftBlinkShowsAndBlanksBlinkingGlyphsWhileTheFlowWaits) {
  PseudoTerminal pty;
  PtyScreen screen(pty);
  LinuxTerminal terminal(pty.slave(), pty.slave(), {false, true});
  CellGrid grid;
  // Both attributes give the same colours, but 0x8E also has the top bit set, which means blink.
  // The T beside it is the control that must stay visible.
  grid.at(2, 1) = {'S', 0x8E};
  grid.at(2, 2) = {'T', 0x0E};
  terminal.update(grid, 0, {});
  bool sawOn = false;
  bool sawOff = false;
  // The test thread only sleeps and looks, so the blinking has to go on without calls to the
  // terminal. Each round takes at least 130ms, 70 here and 60 of quiet in inspect, and the loop
  // ends once both phases were seen.
  for (int sample = 0; sample < 20 && !(sawOn && sawOff); ++sample) {
    std::this_thread::sleep_for(70ms);
    screen.inspect([&](const EmulatedTerminal& shown, const std::string& received) {
      EXPECT_EQ(received.find("\x1b[5m"), std::string::npos) << "soft blink sends no SGR 5";
      EXPECT_EQ(shown.characterAt(2, 2), U'T');
      (shown.characterAt(2, 1) == U'S' ? sawOn : sawOff) = true;
    });
  }
  EXPECT_TRUE(sawOn);
  EXPECT_TRUE(sawOff);
}

TEST(LinuxTerminal, RedrawsCentredAfterTheTerminalGrows) {
  PseudoTerminal pty;
  PtyScreen screen(pty);
  LinuxTerminal terminal(pty.slave(), pty.slave(), {false, false});
  const CellGrid grid = patternGrid(5);
  terminal.update(grid, 1, {});
  // Looks at nothing, but waits until the first frame has been read, so that none of it reaches
  // the emulator after the resize.
  screen.inspect([](const EmulatedTerminal&, const std::string&) { return 0; });
  // The emulator grows before the pty does, so it already has the new size when the redraw
  // arrives.
  screen.resize(27, 84);
  pty.resize(27, 84);
  terminal.noteResize();  // what the SIGWINCH handler does
  EXPECT_EQ(terminal.pollKey(), std::nullopt);
  screen.inspect([&](const EmulatedTerminal& shown, const std::string&) {
    // The 25 by 80 grid leaves 2 rows and 4 columns over in 27 by 84; half of each puts it 1 row
    // down and 2 columns right. The frame has to return without another call to update.
    EXPECT_EQ(shown.differenceFrom(grid, {false, false}, true, 1, 2), "");
    EXPECT_TRUE(shown.backgroundIs(27, 84, 1, {false, false}));
  });
}

TEST(LinuxTerminal, DecodesKeysTypedIntoThePseudoTerminal) {
  PseudoTerminal pty;
  LinuxTerminal terminal(pty.slave(), pty.slave(), {false, false});
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(terminal.pollKey(), std::nullopt);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 500ms) << "pollKey does not wait for a key";

  pty.type("a\x03\x1b[A\r\xC3\xA9\x7f");
  for (const Key expected : {Key::character('a'), Key::character(3), Key::extended(extendedCode::up),
                             Key::character(13), Key::character(0x82), Key::character(8)}) {
    EXPECT_EQ(terminal.waitKey(), expected);
  }
  pty.type("\x1b");  // a lone Esc comes after its short timeout, and the key after it is kept
  EXPECT_EQ(terminal.waitKey(), Key::character(27));
  pty.type("\x1b[15~z");
  EXPECT_EQ(terminal.waitKey(), Key::extended(63));
  std::optional<Key> polled;
  // The z was typed together with F5 and must survive that key being returned. pollKey does not
  // wait, hence the repeated attempts.
  for (int attempt = 0; attempt < 100 && !polled; ++attempt) polled = terminal.pollKey();
  EXPECT_EQ(polled, Key::character('z'));

  pty.type("xyz\x1b[");
  // Gives the bytes time to arrive before they are discarded. The unfinished ESC [ must go too, or
  // the q would be read as part of that sequence.
  std::this_thread::sleep_for(20ms);
  terminal.discardKeys();
  pty.type("q");
  EXPECT_EQ(terminal.waitKey(), Key::character('q'));
}

TEST(LinuxTerminal, AWaitForAKeyEndsAtItsTimeoutAtAKeyOrWhenWokenFromAnotherThread) {
  PseudoTerminal pty;
  LinuxTerminal terminal(pty.slave(), pty.slave(), {false, false});
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(terminal.waitKeyFor(100ms), std::nullopt);
  EXPECT_GE(std::chrono::steady_clock::now() - started, 100ms);

  pty.type("k");
  EXPECT_EQ(terminal.waitKeyFor(5s), Key::character('k'));

  started = std::chrono::steady_clock::now();
  std::thread waker([&terminal] {
    std::this_thread::sleep_for(50ms);
    terminal.wakeWait();
  });
  // An empty result well before the 10s are over can only come from the wake.
  EXPECT_EQ(terminal.waitKeyFor(10s), std::nullopt);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
  // The thread uses the local terminal, and destroying a std::thread that was not joined ends the
  // program.
  waker.join();
  // A wake is used up by the wait it ended; a key typed meanwhile still comes.
  pty.type("m");
  EXPECT_EQ(terminal.waitKeyFor(5s), Key::character('m'));
}

TEST(LinuxTerminal, RawWhileRunningAndTheUsersModesBackAfterwards) {
  PseudoTerminal pty;
  PtyScreen screen(pty);
  const termios before = modesOf(pty.slave());
  {
    LinuxTerminal terminal(pty.slave(), pty.slave(), {false, false});
    const termios raw = modesOf(pty.slave());
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(raw.c_oflag & OPOST, 0u);
    // Leaves the cursor hidden at row 7, column 9, so the checks at the end can tell that it is
    // shown again and stays in place.
    terminal.update(patternGrid(3), 0, {{7, 9}, CursorShape::hidden});
    terminal.restore();
    EXPECT_TRUE(sameModes(modesOf(pty.slave()), before)) << "restore gives the modes back";
    terminal.resume();
    EXPECT_EQ(modesOf(pty.slave()).c_lflag & ICANON, 0u);
  }
  EXPECT_TRUE(sameModes(modesOf(pty.slave()), before));
  screen.inspect([](const EmulatedTerminal& shown, const std::string& received) {
    EXPECT_TRUE(shown.cursorVisible());
    EXPECT_EQ(shown.cursor(), (TerminalPosition{7, 9}));
    // The last bytes sent must be, in order: cursor position, plain attributes, autowrap on,
    // default cursor shape, cursor visible.
    const std::string giveBack = "\x1b[7;9H\x1b[0m\x1b[?7h\x1b[0 q\x1b[?25h";
    EXPECT_EQ(received.substr(received.size() - giveBack.size()), giveBack);
  });
}

TEST(LinuxTerminal, RefusesAKeyboardThatIsNotATerminal) {
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  // A pipe has no terminal modes to read or change. The constructor throws, so no destructor runs,
  // and the test closes both ends itself.
  EXPECT_THROW(LinuxTerminal(pipeEnds[0], pipeEnds[1], {}), std::system_error);
  close(pipeEnds[0]);
  close(pipeEnds[1]);
}

TEST(ColourTerm, TrueColourOnlyWhenTheTerminalSaysSo) {
  EXPECT_TRUE(colourTermAllowsTrueColor("truecolor"));
  EXPECT_TRUE(colourTermAllowsTrueColor("24bit"));
  // A null pointer is what getenv returns for a variable that is not set.
  EXPECT_FALSE(colourTermAllowsTrueColor(nullptr));
  EXPECT_FALSE(colourTermAllowsTrueColor(""));
  EXPECT_FALSE(colourTermAllowsTrueColor("256color"));
}

}  // namespace
}  // namespace orx
