// orxscr edit on a pseudo-terminal: a picture typed, coloured, boxed, undone in part and saved, read
// back byte for byte; the question before quitting with changes; files that cannot be edited.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "PtySession.hpp"
#include "console/CellGrid.hpp"
#include "console/ScreenImage.hpp"
#include "support/TempDirectory.hpp"

namespace orx::testing {
namespace {

using namespace std::chrono_literals;

constexpr auto screenTimeout = 20s;

// Keys as an xterm sends them.
constexpr std::string_view f2 = "\x1bOQ";
constexpr std::string_view f4 = "\x1bOS";
// From F5 on a function key is a number closed by a tilde, unlike F2 and F4, which are ESC O and a
// letter.
constexpr std::string_view f5 = "\x1b[15~";
constexpr std::string_view f10 = "\x1b[21~";
constexpr std::string_view upKey = "\x1b[A";
constexpr std::string_view downKey = "\x1b[B";
constexpr std::string_view rightKey = "\x1b[C";
constexpr std::string_view homeKey = "\x1b[H";
constexpr std::string_view pageDownKey = "\x1b[6~";
// Z is letter 26, so Ctrl+Z sends the byte 1A. It reaches the editor as a key only while the
// terminal does not turn it into a suspend signal.
constexpr std::string_view ctrlZ = "\x1a";

std::string times(std::string_view keys, int count) {
  std::string all;
  for (int i = 0; i < count; ++i) all += keys;
  return all;
}

// The file name is relative to the directory, which is the folder the session runs in.
PtyLaunch orxscrEdit(const TempDirectory& directory, std::string_view file) {
  return {ORXSCR_BINARY, {"edit", std::string(file)}, directory.path(), {}};
}

void waitFor(PtySession& session, std::string_view text) {
  // A failed ASSERT returns from this helper only, so callers wrap it in ASSERT_NO_FATAL_FAILURE
  // to stop the test as well. The tests wait between groups of keys so that the next keys meet the
  // state they were written for.
  ASSERT_TRUE(session.waitForText(text, screenTimeout)) << "never shown: " << text << "\n" << session.screenText();
}

bool isYellowOnBlue(const VTermScreenCell& cell) {
  // Ranges leave room for the palette's exact shades, yet a green above 200 still tells yellow
  // from the PC's brown. The rgb members mean something only in a cell whose colours are given as
  // RGB and not as palette indexes.
  return cell.fg.rgb.red > 200 && cell.fg.rgb.green > 200 && cell.fg.rgb.blue < 128 && cell.bg.rgb.blue > 100 &&
         cell.bg.rgb.red < 64 && cell.bg.rgb.green < 64;
}

// The keys build up one picture whose cells are known in advance. The screen is checked along the
// way, and at the end the saved file is compared with the same picture made directly in a
// CellGrid.
TEST(OrxscrEditEndToEnd, TypesColoursBoxesUndoesAndSavesTheWholeScreen) {
  TempDirectory directory;
  PtySession session(orxscrEdit(directory, "usr.scr"));
  ASSERT_NO_FATAL_FAILURE(waitFor(session, "F1 keys"));

  session.write("Hi");
  // The bar shows the cursor as row,column: two letters typed from 1,1 leave it at 1,3.
  ASSERT_NO_FATAL_FAILURE(waitFor(session, " 1,3 "));
  // Yellow (14) on blue (1), blinking.
  session.write(std::string(f4) + times(rightKey, 7) + std::string(downKey) + "b\r" + "X");
  // Seven steps right took the foreground from 7 to 14, one step down took the background from 0
  // to 1, and b switched blinking on. The X typed after that is the first cell in the new colours.
  ASSERT_NO_FATAL_FAILURE(waitFor(session, " 1,4 "));
  // Down and Home lead from 1,4 to 2,1, where F5 starts the box. Four steps right and two down
  // stretch it to 4,5, and d draws it in double lines, 5 columns by 3 rows.
  session.write(std::string(downKey) + std::string(homeKey) + std::string(f5) + times(rightKey, 4) +
                times(downKey, 2) + "d");
  // This is the top edge of the box, its two corners with three double lines between them.
  ASSERT_NO_FATAL_FAILURE(waitFor(session, "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90\xE2\x95\x97"));
  session.write("Q");
  ASSERT_NO_FATAL_FAILURE(waitFor(session, "\xE2\x95\x90Q"));  // in the corner's place
  session.write(ctrlZ);
  // One undo takes back the letter alone and leaves the box, so the corner is there again.
  ASSERT_NO_FATAL_FAILURE(waitFor(session, "\xE2\x95\x90\xE2\x95\x9D"));
  // Alt+2 Alt+1 Alt+9 on the bottom row: the full block, with the bar moved to the top.
  session.write(std::string(pageDownKey) + "\x1b" "2\x1b" "1\x1b" "9");
  // The undo also put the cursor back in column 5, so Page Down led to 25,5 and the one character
  // typed there moved it to 25,6. The Alt keys are split into separate literals because a digit
  // right after the escape would be read as part of it.
  ASSERT_NO_FATAL_FAILURE(waitFor(session, " 25,6 "));
  // The length counts bytes: four blanks, three for the block in UTF-8 and two more blanks make 9.
  EXPECT_EQ(session.rowText(25).substr(0, 9), "    \xE2\x96\x88  ");
  EXPECT_TRUE(isYellowOnBlue(session.cell(25, 5)));
  EXPECT_EQ(session.cell(25, 5).attrs.blink, 1u);
  // Going up from the bottom row first sends the bar back down, which uncovers row 1 for the check
  // of the X below.
  session.write(std::string(upKey) + std::string(f2));
  ASSERT_NO_FATAL_FAILURE(waitFor(session, "Saved usr.scr"));
  EXPECT_TRUE(isYellowOnBlue(session.cell(1, 3)));

  CellGrid expected;
  expected.at(1, 1) = {'H', 0x07};
  expected.at(1, 2) = {'i', 0x07};
  // 9E is blinking (80), blue behind (1 times 16) and yellow in front (14).
  expected.at(1, 3) = {'X', 0x9E};
  const std::string_view box[] = {"\xC9\xCD\xCD\xCD\xBB", "\xBA   \xBA", "\xC8\xCD\xCD\xCD\xBC"};
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 5; ++column) {
      const auto glyph = static_cast<std::uint8_t>(box[row][static_cast<std::size_t>(column)]);
      // The box is only a frame: the cells inside it stay as a new grid has them and do not take
      // the drawing colours.
      if (glyph != ' ') expected.at(2 + row, 1 + column) = {glyph, 0x9E};
    }
  }
  // 219, typed with Alt, is DB in hexadecimal, the full block of code page 437.
  expected.at(25, 5) = {0xDB, 0x9E};
  EXPECT_EQ(directory.read("usr.scr"), screenImageFileBytes(expected));
  EXPECT_FALSE(directory.exists("USR.SCR")) << "saved by the path given, as it stands";

  session.write(f10);
  EXPECT_EQ(session.waitForExit(screenTimeout), 0) << session.screenText();
  // The editor changes the terminal's modes to read single keys, and the user's shell needs the
  // old ones back.
  EXPECT_TRUE(sameModes(session.modesAtStart(), session.modesNow()));
}

TEST(OrxscrEditEndToEnd, QuittingWithChangesAsksWhetherToSave) {
  CellGrid picture;
  for (int column = 1; column <= 6; ++column) {
    // The word fills columns 31 to 36 of row 12, yellow (14) on red (4 times 16).
    picture.at(12, 30 + column) = {static_cast<std::uint8_t>("HARBOR"[column - 1]), 0x4E};
  }
  CellGrid changed = picture;
  // The editor starts at 1,1 in grey on black, whatever colours the opened picture uses.
  changed.at(1, 1) = {'x', 0x07};
  // Each answer gets its own folder and session, so the file that "y" saves cannot affect the
  // check for "n".
  for (const auto& [answer, saved] : {std::pair{"n", picture}, {"y", changed}}) {
    SCOPED_TRACE(answer);
    TempDirectory directory;
    directory.write("TITLE.SCR", screenImageFileBytes(picture));
    PtySession session(orxscrEdit(directory, "TITLE.SCR"));
    ASSERT_NO_FATAL_FAILURE(waitFor(session, "HARBOR"));
    session.write(std::string("x") + std::string(f10));
    ASSERT_NO_FATAL_FAILURE(waitFor(session, "Save the changes to TITLE.SCR?"));
    session.write(answer);
    EXPECT_EQ(session.waitForExit(screenTimeout), 0) << session.screenText();
    EXPECT_EQ(directory.read("TITLE.SCR"), screenImageFileBytes(saved));
  }
}

TEST(OrxscrEditEndToEnd, ASaveThatFailsSaysSoAndKeepsTheChanges) {
  TempDirectory directory;
  // The folder has to exist at the start, because the editor refuses a file in a missing one. It
  // is removed afterwards so that only the save fails.
  std::filesystem::create_directory(directory.path() / "show");
  PtySession session(orxscrEdit(directory, "show/USR.SCR"));
  ASSERT_NO_FATAL_FAILURE(waitFor(session, "F1 keys"));
  std::filesystem::remove(directory.path() / "show");
  session.write(std::string("A") + std::string(f2));
  ASSERT_NO_FATAL_FAILURE(waitFor(session, "Not saved: No such file or directory"));
  session.write(f10);
  // The failed save must not mark the picture as saved; otherwise F10 would quit here without
  // asking.
  ASSERT_NO_FATAL_FAILURE(waitFor(session, "Save the changes to USR.SCR?"));
  // With the folder back, answering y can save, which shows that the typed letter outlived the
  // failure.
  std::filesystem::create_directory(directory.path() / "show");
  session.write("y");
  EXPECT_EQ(session.waitForExit(screenTimeout), 0) << session.screenText();
  CellGrid expected;
  expected.at(1, 1) = {'A', 0x07};
  EXPECT_EQ(directory.read("show/USR.SCR"), screenImageFileBytes(expected));
}

TEST(OrxscrEditEndToEnd, AFileThatIsNoPictureIsNotOpened) {
  TempDirectory directory;
  // The length is given because the header holds zero bytes, at which a plain C string would end.
  // The last two header bytes, A0 0F, are 4000, and with the 7 of the header that makes the 4007
  // in the message.
  directory.write("USR.SCR", std::string("\xFD\x00\xB8\x00\x00\xA0\x0F" "AB", 9));
  PtySession session(orxscrEdit(directory, "USR.SCR"));
  EXPECT_EQ(session.waitForExit(screenTimeout), 1);
  EXPECT_NE(session.output().find("orxscr: USR.SCR: image too short: 9 bytes, the header asks for 4007"),
            std::string::npos)
      << session.output();
  EXPECT_EQ(directory.read("USR.SCR").size(), 9u);
}

TEST(OrxscrEditEndToEnd, BadCommandLinesGiveOneLineAndStatus2) {
  TempDirectory directory;
  const std::vector<std::vector<std::string>> badCommandLines{
      {"edit"}, {"edit", "A.SCR", "B.SCR"}, {"edit", "--display", "tv", "A.SCR"}, {"edit", "--frob", "A.SCR"},
      {"edit", "A.SCR", "--display"}};
  for (const auto& arguments : badCommandLines) {
    SCOPED_TRACE(::testing::PrintToString(arguments));
    PtySession session({ORXSCR_BINARY, arguments, directory.path(), {}});
    EXPECT_EQ(session.waitForExit(screenTimeout), 2);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(session.output().rfind("orxscr: ", 0), 0u) << session.output();
    EXPECT_EQ(std::count(session.output().begin(), session.output().end(), '\n'), 1) << session.output();
  }
  // A refused command line must not create the picture it names.
  EXPECT_FALSE(directory.exists("A.SCR"));

  PtySession help({ORXSCR_BINARY, {"edit", "--help"}, directory.path(), {}});
  EXPECT_EQ(help.waitForExit(screenTimeout), 0);
  EXPECT_EQ(help.output().rfind("usage: orxscr edit [--display auto|terminal|window] [--font FILE] FILE.SCR", 0), 0u);
}

}  // namespace
}  // namespace orx::testing
