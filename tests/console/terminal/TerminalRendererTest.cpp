/*
 * Renders grids into byte strings, feeds them to an emulated terminal and compares what it then
 * shows with the grid; where the exact bytes matter, the string itself is compared. The renderer
 * sends only what differs from its last frame, so it has to be given its size first, and its
 * output has to reach the screen in order and without gaps for the two to agree. The parameterised
 * tests repeat this for combinations of colour, blinking and erasing styles.
 */
#include "console/terminal/TerminalRenderer.hpp"

#include <gtest/gtest.h>
#include <vterm.h>

#include <random>
#include <string>

#include "support/EmulatedTerminal.hpp"
#include "console/posix/Cp437.hpp"

namespace orx {
namespace {

using testing::EmulatedTerminal;

// A renderer drawing onto an emulated terminal that has autowrap off, as the back end sets it, and
// background-colour erase when the style counts on it.
struct RenderedTerminal {
  // Renderer and screen get the same size, since the renderer works out its layout from the size
  // it is told and not from the terminal.
  explicit RenderedTerminal(RenderStyle style, int rows = screenRows, int columns = screenColumns)
      : style(style), renderer(style), screen(rows, columns, style.backgroundColourErase) {
    renderer.resize(rows, columns);
    screen.feed("\x1b[?7l");
  }
  // Returns the number of bytes sent, so a test can tell an unchanged screen from one drawn again
  // with the same content.
  std::size_t draw(const CellGrid& grid, int border = 0, CursorView cursor = {}, bool blinkOn = true) {
    std::string out;
    renderer.render(grid, border, cursor, blinkOn, out);
    screen.feed(out);
    return out.size();
  }
  RenderStyle style;
  TerminalRenderer renderer;
  EmulatedTerminal screen;
};

// Glyphs count up and repeat after 256 cells. Attributes advance by 37, which is odd, so 256 cells
// in a row have 256 different ones, and i / 256 shifts them by one in each round: glyph 0 has
// attribute 0 in cell 0 and attribute 1 in cell 256.
CellGrid everyGlyphAndAttribute() {
  CellGrid grid;
  for (std::size_t i = 0; i < grid.cells().size(); ++i) {
    grid.cells()[i] = {static_cast<std::uint8_t>(i % 256), static_cast<std::uint8_t>((i * 37 + i / 256) % 256)};
  }
  return grid;
}

// Spaces show only the background, so such a frame can be drawn by erasing alone.
CellGrid uniformGrid(std::uint8_t attribute) {
  CellGrid grid;
  grid.cells().fill({' ', attribute});
  return grid;
}

struct StyleCase {
  const char* name;
  RenderStyle style;
  // The blink phase, given to the renderer and to the comparison alike.
  bool blinkOn;
};

class RendererStyles : public ::testing::TestWithParam<StyleCase> {};

INSTANTIATE_TEST_SUITE_P(
    Styles, RendererStyles,
    ::testing::Values(StyleCase{"AnsiColours", {false, false}, true}, StyleCase{"TrueColour", {true, false}, true},
                      StyleCase{"SoftBlinkOn", {false, true}, true}, StyleCase{"SoftBlinkOff", {true, true}, false},
                      StyleCase{"AnsiColoursWithoutBce", {false, false, false}, true},
                      StyleCase{"TrueColourWithoutBce", {true, false, false}, true},
                      StyleCase{"SoftBlinkOffWithoutBce", {false, true, false}, false}),
    [](const ::testing::TestParamInfo<StyleCase>& info) { return info.param.name; });

// The terminal is exactly as large as the grid, so a scroll caused by writing the last cell would
// move every row and show as a difference. An empty string from differenceFrom means a match.
TEST_P(RendererStyles, ShowsEveryGlyphInEveryColourAndTheBottomRightCellWithoutScrolling) {
  RenderedTerminal terminal(GetParam().style);
  const CellGrid grid = everyGlyphAndAttribute();
  terminal.draw(grid, 0, {}, GetParam().blinkOn);
  EXPECT_EQ(terminal.screen.differenceFrom(grid, GetParam().style, GetParam().blinkOn), "");
}

// The grid is kept from frame to frame, so a wrong idea of what the screen shows, or of the
// colours in force, comes out in a later frame even if the one that caused it looked right.
TEST_P(RendererStyles, FollowsRandomSequencesOfFrames) {
  RenderedTerminal terminal(GetParam().style);
  // A fixed seed, so that the frame number in a failure message can be reached again.
  std::mt19937 random(20261222);
  auto pick = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  CellGrid grid;
  for (int frame = 0; frame < 300; ++frame) {
    // 0 clears to one colour, 1 scrolls, 2 writes a run of spaces, and 3 to 9 write a run of
    // random glyphs.
    const int change = pick(0, 9);
    if (change == 0) {
      grid = uniformGrid(static_cast<std::uint8_t>(pick(0, 255)));
    } else if (change == 1) {
      // The text area scrolls: rows 2-24 move up and row 24 is blanked.
      std::copy(grid.cells().begin() + screenColumns, grid.cells().begin() + 24 * screenColumns, grid.cells().begin());
      // Row 24 starts at cell 23 * 80 = 1840 and ends at 1919; row 25, from 1920 on, stays as it
      // was.
      std::fill_n(grid.cells().begin() + 23 * screenColumns, screenColumns, ScreenCell{' ', 0x17});
    } else {
      const int row = pick(1, screenRows);
      int column = pick(1, screenColumns);
      const auto attribute = static_cast<std::uint8_t>(pick(0, 255));
      // Runs are cut off at the last column: one from column 60 with length 90 fills the 21 cells
      // up to column 80. This makes runs that reach the row's end frequent.
      for (int length = pick(1, 90); length > 0 && column <= screenColumns; --length, ++column) {
        const auto glyph = static_cast<std::uint8_t>(change == 2 ? ' ' : pick(0, 255));
        grid.at(row, column) = {glyph, attribute};
      }
    }
    const CursorView cursor{{pick(1, screenRows), pick(1, screenColumns)},
                            static_cast<CursorShape>(pick(0, 2))};
    const bool blinkOn = GetParam().style.softBlink ? pick(0, 1) == 1 : true;
    terminal.draw(grid, 0, cursor, blinkOn);
    ASSERT_EQ(terminal.screen.differenceFrom(grid, GetParam().style, blinkOn), "") << "frame " << frame;
    // A hidden cursor may stand anywhere, so its position is not compared.
    if (cursor.shape != CursorShape::hidden) {
      ASSERT_EQ(terminal.screen.cursor(), (TerminalPosition{cursor.position.row, cursor.position.column}));
    }
    ASSERT_EQ(terminal.screen.cursorVisible(), cursor.shape != CursorShape::hidden) << "frame " << frame;
  }
}

TEST_P(RendererStyles, SendsNothingForAnUnchangedFrameAndAShortEraseForAUniformClear) {
  RenderedTerminal terminal(GetParam().style);
  const CellGrid busy = everyGlyphAndAttribute();
  terminal.draw(busy);
  EXPECT_EQ(terminal.draw(busy), 0u);
  // Without background-colour erase: a space a cell, a line end a row, and the colour.
  const std::size_t longest =
      GetParam().style.backgroundColourErase ? 24u : screenRows * screenColumns + (screenRows - 1) * 2 + 30;
  for (const std::uint8_t attribute : {0x4E, 0x00, 0xCE, 0x17}) {
    const CellGrid cleared = uniformGrid(attribute);
    // With erasing, a clear may take 24 bytes. Without it the limit is 25 * 80 = 2000 spaces, 24
    // line ends of 2 bytes and 30 for the rest, 2078 in all.
    EXPECT_LE(terminal.draw(cleared), longest) << "attribute " << int(attribute);
    EXPECT_EQ(terminal.screen.differenceFrom(cleared, GetParam().style, true), "");
  }
}

TEST(TerminalRenderer, WritesOneChangedCellWithAShortMoveAndOnlyTheColoursThatChanged) {
  RenderedTerminal terminal({false, false});
  CellGrid grid = uniformGrid(0x07);
  terminal.draw(grid);
  grid.at(5, 2) = {'X', 0x07};
  std::string out;
  terminal.renderer.render(grid, 0, {}, true, out);
  // The first frame held only spaces, which need no foreground, so 37 is sent with the first
  // visible glyph. The background is already right and is not repeated.
  EXPECT_EQ(out, "\x1b[5;2H\x1b[37mX");
  grid.at(5, 3) = {'Y', 0x0F};
  out.clear();
  terminal.renderer.render(grid, 0, {}, true, out);
  EXPECT_EQ(out, "\x1b[97mY");  // the cursor already stands there
}

// Columns 2 to 40 are 39 cells, erased with "39X"; a run up to column 80 takes the shorter erase
// to the row's end. Three cells stay spaces even with erasing, since "\x1b[3X" has four bytes and
// the spaces only three.
TEST(TerminalRenderer, ErasesInColourOnlyWithBackgroundColourErase) {
  struct Case {
    const char* name;
    int firstColumn;
    int lastColumn;
    const char* withErase;
    std::string withoutErase;
  };
  for (const Case& c : {Case{"a run", 2, 40, "\x1b[5;2H\x1b[41m\x1b[39X", "\x1b[5;2H\x1b[41m" + std::string(39, ' ')},
                        Case{"to the row's end", 2, 80, "\x1b[5;2H\x1b[41m\x1b[K", "\x1b[5;2H\x1b[41m" + std::string(79, ' ')},
                        Case{"a short run", 2, 4, "\x1b[5;2H\x1b[41m   ", "\x1b[5;2H\x1b[41m   "}}) {
    for (const bool erase : {true, false}) {
      // A new renderer for each case, so that no colour or cursor position carries over from the
      // case before.
      RenderedTerminal terminal({.trueColor = false, .softBlink = false, .backgroundColourErase = erase});
      CellGrid grid = uniformGrid(0x07);
      terminal.draw(grid);
      // The high half of 0x40 is PC colour 4, red, which ANSI numbers 1; hence the 41 in the
      // expected strings.
      for (int column = c.firstColumn; column <= c.lastColumn; ++column) grid.at(5, column) = {' ', 0x40};
      std::string out;
      terminal.renderer.render(grid, 0, {}, true, out);
      EXPECT_EQ(out, erase ? c.withErase : c.withoutErase) << c.name;
    }
  }
}

TEST(TerminalRenderer, StartsWithoutBackgroundColourEraseFromTheDefaultColoursAndGoesDownARowByALineEnd) {
  RenderedTerminal terminal({.trueColor = false, .softBlink = false, .backgroundColourErase = false});
  std::string out;
  terminal.renderer.render(uniformGrid(0x17), 1, {}, true, out);
  // The reset comes before the clear, so that the cleared cells have the default colours whatever
  // was set before. Background 1, blue on the PC, is ANSI 44.
  std::string expected = "\x1b[0m\x1b[2J\x1b[H\x1b[44m" + std::string(80, ' ');
  // With autowrap off the cursor stays in the last column after 80 spaces, so the line end moves
  // it down exactly one row. None follows row 25, where it would scroll the screen.
  for (int row = 2; row <= screenRows; ++row) expected += "\r\n" + std::string(80, ' ');
  EXPECT_EQ(out, expected + "\x1b[?25l");
}

// A check on the emulator: bytes that count on erasing in colour must look wrong on a terminal
// without it. Otherwise the styles without that erase would prove nothing.
TEST(TerminalRenderer, TheTerminalWithoutBackgroundColourEraseShowsTheDefaultColoursWhereColourIsErased) {
  RenderedTerminal terminal({false, false});
  EmulatedTerminal withoutErase(screenRows, screenColumns, false);
  withoutErase.feed("\x1b[?7l");
  std::string out;
  const CellGrid blue = uniformGrid(0x17);
  terminal.renderer.render(blue, 1, {}, true, out);
  withoutErase.feed(out);
  EXPECT_NE(withoutErase.differenceFrom(blue, terminal.style, true), "");
}

TEST(TerminalRenderer, ShowsTheCursorMarkAsUnderlineOrBlockOnlyWhenAsked) {
  RenderedTerminal terminal({false, false});
  const CellGrid grid = uniformGrid(0x07);
  struct Case {
    CursorView cursor;
    bool visible;
    int shape;
  };
  // The cases share one terminal, so each starts from the shape the last one set, and the hidden
  // cursor still reports the block. Terminals have no half-height shape, so halfBlock is shown as
  // a full block.
  for (const Case& c : {Case{{{20, 35}, CursorShape::underline}, true, VTERM_PROP_CURSORSHAPE_UNDERLINE},
                        Case{{{21, 1}, CursorShape::halfBlock}, true, VTERM_PROP_CURSORSHAPE_BLOCK},
                        Case{{{1, 1}, CursorShape::hidden}, false, VTERM_PROP_CURSORSHAPE_BLOCK}}) {
    terminal.draw(grid, 0, c.cursor);
    EXPECT_EQ(terminal.screen.cursorVisible(), c.visible);
    EXPECT_EQ(terminal.screen.cursorShape(), c.shape);
    if (c.visible) {
      EXPECT_TRUE(terminal.screen.cursorBlinks()) << "the mark blinks as the PC's cursor does";
      EXPECT_EQ(terminal.screen.cursor(), (TerminalPosition{c.cursor.position.row, c.cursor.position.column}));
    }
  }
}

// In 30 by 100 the offsets are (30 - 25) / 2 = 2, with the odd row left below, and (100 - 80) / 2
// = 10. The grid covers rows 3 to 27 and columns 11 to 90.
TEST_P(RendererStyles, CentresTheGridInALargerTerminalWithTheMarginInTheBorderColour) {
  const RenderStyle style = GetParam().style;
  RenderedTerminal terminal(style, 30, 100);
  const CellGrid grid = everyGlyphAndAttribute();
  // The grid stays the same from one border to the next, so the renderer must notice that the
  // margin alone has changed.
  for (const int border : {4, 1, 12}) {
    terminal.draw(grid, border, {}, GetParam().blinkOn);
    EXPECT_EQ(terminal.screen.differenceFrom(grid, style, GetParam().blinkOn, 2, 10), "");
    // Among these, 3,10 and 27,91 touch the grid's left and right edges, where an offset wrong by
    // one would show.
    for (const auto& [row, column] : {std::pair{1, 1}, {2, 100}, {3, 10}, {27, 91}, {27, 100}, {30, 50}}) {
      EXPECT_TRUE(terminal.screen.backgroundIs(row, column, border, style)) << row << "," << column;
    }
  }
  // Background and border are both colour 4 here, so the grid and its margin become one plain
  // area.
  const CellGrid cleared = uniformGrid(0x44);
  terminal.draw(cleared, 4);
  EXPECT_EQ(terminal.screen.differenceFrom(cleared, style, true, 2, 10), "");
  EXPECT_TRUE(terminal.screen.backgroundIs(1, 1, 4, style));
}

// One row short is enough for the notice to replace the grid.
TEST(TerminalRenderer, AsksForALargerTerminalUntilTheGridFitsThenDrawsItInFull) {
  const RenderStyle style{false, false};
  RenderedTerminal terminal(style, 24, 80);
  const CellGrid grid = everyGlyphAndAttribute();
  terminal.draw(grid);
  std::u32string firstRow;
  for (int column = 1; column <= static_cast<int>(terminalTooSmallNotice.size()); ++column) {
    firstRow += terminal.screen.characterAt(1, column);
  }
  EXPECT_EQ(firstRow, std::u32string(terminalTooSmallNotice.begin(), terminalTooSmallNotice.end()));
  EXPECT_FALSE(terminal.screen.cursorVisible());
  // The notice counts as a frame too and is not sent again while it stands.
  EXPECT_EQ(terminal.draw(grid), 0u);

  // This screen starts empty, so it matches only if the renderer forgets its old frame on a resize
  // and sends the whole grid.
  EmulatedTerminal resized(25, 80);
  resized.feed("\x1b[?7l");
  terminal.renderer.resize(25, 80);
  std::string out;
  terminal.renderer.render(grid, 0, {}, true, out);
  resized.feed(out);
  EXPECT_EQ(resized.differenceFrom(grid, style, true), "");
}

}  // namespace
}  // namespace orx
