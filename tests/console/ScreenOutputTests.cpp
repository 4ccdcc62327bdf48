/*
 * Tests what printLine and its neighbours leave on the screen grid. The tests put text at a known
 * place, often with a letter marking the rows, and then read back cells, attributes and the
 * cursor. Rows 1 to 24 form the text area that scrolls, while row 25 stays in place and can hold
 * the key line. Other tests cover colours, refused arguments and bytes that move the cursor
 * instead of showing a glyph.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/Fakes.hpp"

namespace orx::testing {
namespace {

using Kind = ConsoleFailure::Kind;

std::string repeated(char c, std::size_t count) { return std::string(count, c); }

// Marks rows 1 to 23 with one letter each (A on row 1 ...) so that scrolling shows.
void markRows(Console& console) {
  // Stops at row 23 because a line end on row 24 would scroll the marks away. After the last mark
  // the cursor waits on row 24.
  for (int row = 1; row <= 23; ++row) {
    console.locate(row, 1);
    console.printLine(std::string(1, static_cast<char>('A' + row - 1)));
  }
}

// Positions are those after the line end, so scrolling has already moved them. A text begun on row
// 24 can therefore have its first cell on row 22.
struct FitCase {
  const char* name;
  int row;
  int column;
  std::size_t length;
  ScreenPosition firstCell;  // where the text's first byte lands
  ScreenPosition lastCell;   // where its last byte lands
  ScreenPosition cursorAfter;
  int scrolls;
};

class FitRule : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitRule, PlacesTextWrapsAndScrolls) {
  const FitCase& c = GetParam();
  ConsoleRig rig;
  Console& console = rig.console;
  console.clearScreen();
  markRows(console);
  console.locate(c.row, c.column);
  std::string text = repeated('x', c.length);
  // The two ends get their own characters to tell where the text begins and stops. This needs a
  // length of at least 2, or the second mark would replace the first.
  text.front() = '<';
  text.back() = '>';
  console.printLine(text);

  const CellGrid& grid = console.grid();
  const auto firstRow = c.firstCell.row;
  EXPECT_EQ(grid.at(firstRow, c.firstCell.column).character, '<');
  EXPECT_EQ(grid.at(c.lastCell.row, c.lastCell.column).character, '>');
  EXPECT_EQ(cursorOf(console), c.cursorAfter);
  // The mark of row 5, which no case writes over, has moved up once for each scroll.
  EXPECT_EQ(grid.at(5 - c.scrolls, 1).character, 'E');
}

// A text that fits up to column 80 stays in its row: 16 bytes from column 65 end there, while 17
// move as a whole to the next row. Text longer than a row is broken at column 80, so 200 bytes end
// in column 40 of the third row. A line end right after column 80 adds no blank row. On row 24, 81
// bytes scroll twice, once for the wrap and once for the line end.
INSTANTIATE_TEST_SUITE_P(
    Console, FitRule,
    ::testing::Values(
        FitCase{"fullRowEndsWithoutBlankRow", 1, 1, 80, {1, 1}, {1, 80}, {2, 1}, 0},
        FitCase{"eightyOneBytesSpillIntoNextRow", 22, 1, 81, {22, 1}, {23, 1}, {24, 1}, 0},
        FitCase{"fullRowOnRow24ScrollsOnce", 24, 1, 80, {23, 1}, {23, 80}, {24, 1}, 1},
        FitCase{"fitsToColumn80", 8, 65, 16, {8, 65}, {8, 80}, {9, 1}, 0},
        FitCase{"oneTooLongMovesToNextRow", 8, 65, 17, {9, 1}, {9, 17}, {10, 1}, 0},
        FitCase{"fieldAtRightEdgeFits", 10, 76, 5, {10, 76}, {10, 80}, {11, 1}, 0},
        FitCase{"fieldAtRightEdgeMoves", 10, 76, 6, {11, 1}, {11, 6}, {12, 1}, 0},
        FitCase{"longTextWraps", 10, 1, 200, {10, 1}, {12, 40}, {13, 1}, 0},
        FitCase{"wrapOnRow24Scrolls", 24, 1, 81, {22, 1}, {23, 1}, {24, 1}, 2},
        FitCase{"rowTwentyFiveScrollsTextArea", 25, 1, 3, {25, 1}, {25, 3}, {24, 1}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConsoleOutput, EmptyLineOnRow24ScrollsTextAreaButNotRow25) {
  ConsoleRig rig;
  Console& console = rig.console;
  console.clearScreen();
  console.locate(25, 1);
  // Row 25 is written before the marks because its line end scrolls the text area, which would
  // shift them.
  console.printLine("BOTTOM");
  markRows(console);
  console.locate(24, 5);
  console.printLine("");
  // One scroll drops A from the top, so B stands on row 1 and W, the mark of row 23, on row 22.
  EXPECT_EQ(rowText(console.grid(), 1, 1, 1), "B");
  EXPECT_EQ(rowText(console.grid(), 22, 1, 1), "W");
  EXPECT_EQ(rowText(console.grid(), 23), repeated(' ', 80));
  EXPECT_EQ(rowText(console.grid(), 24), repeated(' ', 80));
  EXPECT_EQ(rowText(console.grid(), 25, 1, 6), "BOTTOM");
  EXPECT_EQ(cursorOf(console), (ScreenPosition{24, 1}));
}

TEST(ConsoleOutput, ClearScreenFillsInCurrentAttribute) {
  ConsoleRig rig;
  Console& console = rig.console;
  console.printLine("junk");
  console.setColors(30, 4, 4);
  console.clearScreen();
  // Foreground 30 is 14 with blinking: 0x80 for the blink, 0x40 for background 4 and 0x0E for the
  // colour give 0xCE.
  for (const ScreenCell& cell : console.grid().cells()) ASSERT_EQ(cell, (ScreenCell{' ', 0xCE}));
  EXPECT_EQ(cursorOf(console), (ScreenPosition{1, 1}));
}

TEST(ConsoleOutput, ScrolledRowIsBlankInCurrentAttribute) {
  ConsoleRig rig;
  Console& console = rig.console;
  console.clearScreen();
  console.setColors(14, 1, 1);
  console.locate(24, 1);
  console.printLine("X");
  // The scroll moves cells with their attributes and fills the freed row in the current colours.
  // Row 22 thus keeps the 0x07 of the earlier clearing.
  EXPECT_EQ(console.grid().at(23, 1), (ScreenCell{'X', 0x1E}));
  EXPECT_EQ(console.grid().at(24, 1), (ScreenCell{' ', 0x1E}));
  EXPECT_EQ(console.grid().at(22, 1), (ScreenCell{' ', 0x07}));
}

struct ColourCase {
  int foreground;
  int background;
  int border;
  std::uint8_t attribute;
};

TEST(ConsoleOutput, ColoursGiveTheirAttribute) {
  // The low four bits of the foreground and the low three of the background make the attribute,
  // and a foreground above 15 sets the top bit. So 30 on 1 gives 0x9E, and background 9 counts as
  // 1, giving 0x17. The border is kept apart and does not enter the attribute.
  const ColourCase cases[] = {
      {7, 0, 0, 0x07}, {15, 0, 0, 0x0F}, {31, 0, 0, 0x8F}, {30, 1, 1, 0x9E}, {30, 4, 4, 0xCE},
      {14, 1, 1, 0x1E}, {4, 4, 4, 0x44}, {0, 0, 0, 0x00}, {7, 9, 0, 0x17}, {7, 15, 15, 0x77},
  };
  for (const ColourCase& c : cases) {
    ConsoleRig rig;
    rig.console.setColors(c.foreground, c.background, c.border);
    EXPECT_EQ(rig.console.state().currentAttribute, c.attribute) << c.foreground << "," << c.background;
    EXPECT_EQ(rig.console.state().border, c.border);
  }
}

TEST(ConsoleOutput, SetForegroundKeepsBackgroundAndBorder) {
  ConsoleRig rig;
  rig.console.setColors(15, 4, 4);
  rig.console.setForeground(14);
  // The 4 of the background comes from the earlier call, the E from the new foreground 14.
  EXPECT_EQ(rig.console.state().currentAttribute, 0x4E);
  EXPECT_EQ(rig.console.state().border, 4);
}

TEST(ConsoleOutput, ColourOutOfRangeFailsAndChangesNothing) {
  // The cases step just outside the ranges, 0 to 31 for the foreground and 0 to 15 for background
  // and border. Their attribute is not used.
  const ColourCase refused[] = {{32, 0, 0, 0}, {-1, 0, 0, 0}, {7, 16, 0, 0}, {7, -1, 0, 0}, {7, 0, 16, 0}, {7, 0, -1, 0}};
  for (const ColourCase& c : refused) {
    ConsoleRig rig;
    // These colours differ from those in the refused calls, so a call that set some of its values
    // before failing would show.
    rig.console.setColors(14, 1, 2);
    const ConsoleState before = rig.console.state();
    try {
      rig.console.setColors(c.foreground, c.background, c.border);
      ADD_FAILURE() << "accepted " << c.foreground << "," << c.background << "," << c.border;
    } catch (const ConsoleFailure& failure) {
      EXPECT_EQ(failure.kind(), Kind::illegalFunctionCall);
    }
    EXPECT_EQ(rig.console.state().currentAttribute, before.currentAttribute);
    EXPECT_EQ(rig.console.state().foreground, before.foreground);
    EXPECT_EQ(rig.console.state().background, before.background);
    EXPECT_EQ(rig.console.state().border, before.border);
  }
  ConsoleRig rig;
  EXPECT_THROW(rig.console.setForeground(32), ConsoleFailure);
  EXPECT_EQ(rig.console.state().foreground, 7);
}

TEST(ConsoleOutput, LocateChecksRowAndColumn) {
  ConsoleRig rig;
  Console& console = rig.console;
  console.locate(3, 4);
  // Rows run from 1 to 25 and columns from 1 to 80. A refused call must leave the cursor where the
  // last good one put it.
  for (const ScreenPosition refused : {ScreenPosition{0, 1}, {1, 0}, {1, 81}, {26, 1}}) {
    EXPECT_THROW(console.locate(refused.row, refused.column), ConsoleFailure) << refused.row << "," << refused.column;
    EXPECT_EQ(cursorOf(console), (ScreenPosition{3, 4}));
  }
  console.locate(25, 80);
  EXPECT_EQ(cursorOf(console), (ScreenPosition{25, 80}));
}

// Turns the key line on the one way the program can: Ctrl+T during line entry.
void showKeyLine(ConsoleRig& rig) {
  // Both keys are queued before the entry starts; Enter is needed to end it. A failed ASSERT_TRUE
  // leaves just this helper, and the calling test goes on.
  rig.keys.press(Key::character(20));
  rig.keys.press(Key::character(13));
  rig.console.readLine("", true);
  ASSERT_TRUE(rig.console.state().keyLineShown);
}

TEST(ConsoleOutput, KeyLineShowsKeyNumbersAndRefusesLocateOnRow25) {
  ConsoleRig rig;
  Console& console = rig.console;
  console.clearScreen();
  showKeyLine(rig);
  std::string expected = repeated(' ', 80);
  // Key n starts at column 8 * (n - 1) + 1, so 9 stands in column 65 and the two digits of 10 in
  // columns 73 and 74.
  for (int key = 1; key <= 9; ++key) expected[8 * (key - 1)] = static_cast<char>('0' + key);
  expected.replace(72, 2, "10");
  EXPECT_EQ(rowText(console.grid(), 25), expected);
  EXPECT_THROW(console.locate(25, 1), ConsoleFailure);

  console.setColors(15, 1, 1);
  console.clearScreen();
  // Clearing redraws the key line in the new colours, here 15 on 1, instead of wiping it.
  EXPECT_EQ(rowText(console.grid(), 25), expected);
  EXPECT_EQ(console.grid().at(25, 2).attribute, 0x1F);

  console.hideKeyLine();
  EXPECT_FALSE(console.state().keyLineShown);
  EXPECT_EQ(rowText(console.grid(), 25), repeated(' ', 80));
  // Row 25 can be reached again once the key line is gone; a throw here would fail the test.
  console.locate(25, 1);
}

TEST(ConsoleOutput, HideKeyLineWhileHiddenLeavesRow25Alone) {
  ConsoleRig rig;
  Console& console = rig.console;
  console.locate(25, 1);
  // With these colours a needless blanking of row 25 would change attributes as well as
  // characters.
  console.setColors(14, 4, 4);
  console.printLine("TITLE");
  const CellGrid before = console.grid();
  console.hideKeyLine();
  EXPECT_EQ(console.grid(), before);
}

struct ControlCase {
  const char* name;
  ScreenPosition start;
  std::string bytes;   // written at `start`, followed by a '*'
  ScreenPosition seen;  // where the '*' stands once the line end has been written
};

TEST(ConsoleOutput, ControlBytesMoveTheCursor) {
  // Tab stops are columns 9, 17 and so on up to 73; from column 74 the next would be 81, so the
  // star goes to the next row. A case on row 24 expects its star on row 23, because the line end
  // scrolls the text area. Right and Left wrap between rows inside the text area, but on row 25
  // they stop at the edge.
  const ControlCase cases[] = {
      {"tabToColumn9", {5, 1}, "\t", {5, 9}},
      {"tabAtLeastOneBlank", {5, 9}, "\t", {5, 17}},
      {"tabFromColumn74ToPendingWrap", {5, 74}, "\t", {6, 1}},
      {"lineFeedAdvances", {5, 7}, "\n", {6, 1}},
      {"returnAdvances", {5, 7}, "\r", {6, 1}},
      {"homeByte11", {5, 7}, "\x0b", {1, 1}},
      {"rightOneColumn", {5, 7}, "\x1c", {5, 8}},
      {"rightWrapsToNextRow", {5, 80}, "\x1c", {6, 1}},
      {"rightStaysOnRow24", {24, 80}, "\x1c", {23, 80}},  // the line end scrolled it up
      {"rightStaysOnRow25", {25, 80}, "\x1c", {25, 80}},
      {"leftWrapsToPreviousRow", {5, 1}, "\x1d", {4, 80}},
      {"leftStaysOnRow1", {1, 1}, "\x1d", {1, 1}},
      {"leftStaysOnRow25", {25, 1}, "\x1d", {25, 1}},
      {"upOneRow", {5, 7}, "\x1e", {4, 7}},
      {"upStaysOnRow1", {1, 7}, "\x1e", {1, 7}},
      {"upStaysOnRow25", {25, 7}, "\x1e", {25, 7}},
      {"downOneRow", {5, 7}, "\x1f", {6, 7}},
      {"downStaysOnRow24", {24, 7}, "\x1f", {23, 7}},
      {"downStaysOnRow25", {25, 7}, "\x1f", {25, 7}},
  };
  for (const ControlCase& c : cases) {
    ConsoleRig rig;
    Console& console = rig.console;
    console.clearScreen();
    // Blanks from column 1 bring the cursor to the start column without the fit rule moving the text.
    console.locate(c.start.row, 1);
    console.printLine(repeated(' ', static_cast<std::size_t>(c.start.column - 1)) + c.bytes + "*");
    EXPECT_EQ(console.grid().at(c.seen.row, c.seen.column).character, '*') << c.name;
  }
}

TEST(ConsoleOutput, ClearByteClearsAndGlyphBytesShow) {
  ConsoleRig rig;
  Console& console = rig.console;
  console.clearScreen();
  console.printLine("junk");
  console.setColors(7, 1, 0);
  console.locate(3, 1);
  // The clearing byte comes in the middle of the text: it wipes ab and sends the cursor home, so
  // the remaining bytes land on row 1. The zero byte is appended as its own string because a
  // literal would end at it.
  console.printLine(std::string("ab\x0c") + "\x01\x10\x7f\x1b" + std::string(1, '\0'));
  EXPECT_EQ(rowText(console.grid(), 1, 1, 5), std::string("\x01\x10\x7f\x1b") + std::string(1, '\0'));
  EXPECT_EQ(console.grid().at(3, 1), (ScreenCell{' ', 0x17}));
  EXPECT_EQ(cursorOf(console), (ScreenPosition{2, 1}));
}

TEST(ConsoleOutput, BellByteRingsAfterTonesAndTakesNoCell) {
  ConsoleRig rig;
  Console& console = rig.console;
  console.clearScreen();
  console.sound(700, 3);
  console.locate(2, 1);
  console.printLine("A\aB");
  EXPECT_EQ(rig.display.bells, 1);
  // The bell waits for the tone: 3 ticks last 99 periods. A and B stand side by side, as the bell
  // moves no cursor.
  EXPECT_EQ(rig.clock.now(), 99 * Nanoseconds(tonePeriodNanoseconds));
  EXPECT_EQ(rowText(console.grid(), 2, 1, 3), "AB ");
}

}  // namespace
}  // namespace orx::testing
