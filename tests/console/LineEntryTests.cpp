/*
 * Tests line entry by queueing keys first and then calling readLine, which takes them from the
 * fake keyboard until Enter or a break. The editing table checks the returned text, the cursor,
 * the bells and the drawn row for one key script per case. The single tests cover what depends on
 * the place of the entry: wrapping, scrolling, row 25, prompts and the key line. The last suite
 * stops an entry by a break and follows the program to its end.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/Fakes.hpp"

namespace orx::testing {
namespace {

namespace keys {
// Control keys are named by their character codes, cursor and editing keys by extended codes.
// Ctrl+H and Backspace share code 8, so they are the same key here.
constexpr Key enter = Key::character(13);
constexpr Key backspace = Key::character(8);
constexpr Key tab = Key::character(9);
constexpr Key esc = Key::character(27);
constexpr Key ctrlC = Key::character(3);
constexpr Key ctrlT = Key::character(20);
constexpr Key home = Key::extended(extendedCode::home);
constexpr Key end = Key::extended(extendedCode::end);
constexpr Key left = Key::extended(extendedCode::left);
constexpr Key right = Key::extended(extendedCode::right);
constexpr Key up = Key::extended(extendedCode::up);
constexpr Key del = Key::extended(extendedCode::del);
constexpr Key ins = Key::extended(extendedCode::insert);
constexpr Key wordLeft = Key::extended(extendedCode::ctrlLeft);
constexpr Key wordRight = Key::extended(extendedCode::ctrlRight);
constexpr Key ctrlEnd = Key::extended(extendedCode::ctrlEnd);
}  // namespace keys

// One step of a key script: a text typed key by key, or one key.
struct Stroke {
  // The constructors are implicit so that a script can mix literals, strings and keys in one
  // braced list. The one for const char* is needed: a literal would otherwise take two
  // user-defined conversions, which C++ does not chain.
  Stroke(const char* typed) : text(typed) {}
  Stroke(std::string typed) : text(std::move(typed)) {}
  Stroke(Key pressed) : key(pressed) {}
  std::string text;
  std::optional<Key> key;
};

// Queues the script without running anything; the keys take effect in the next readLine. A stroke
// with a key ignores its text.
void press(ScriptedKeys& keys, const std::vector<Stroke>& script) {
  for (const Stroke& stroke : script) {
    if (stroke.key) {
      keys.press(*stroke.key);
    } else {
      keys.type(stroke.text);
    }
  }
}

// The defaults fit an entry that rings no bell and ends in the row where it began; other cases
// give both numbers.
struct EditCase {
  const char* name;
  std::vector<Stroke> script;  // Enter is pressed after it
  std::string result;
  int cursorColumn;
  int bells = 0;
  int cursorRow = 5;  // the entry starts at row 5, column 1
};

class LineEditorKeys : public ::testing::TestWithParam<EditCase> {};

// The entry starts at row 5, column 1, over a row of dots that shows what was drawn and blanked.
TEST_P(LineEditorKeys, GiveTextCursorAndScreen) {
  const EditCase& c = GetParam();
  ConsoleRig rig;
  Console& console = rig.console;
  console.clearScreen();
  console.locate(5, 1);
  console.printLine(std::string(30, '.'));
  console.locate(5, 1);
  press(rig.keys, c.script);
  rig.keys.press(keys::enter);

  // With true as second argument the cursor stays at the entry position after Enter, which lets
  // the next line check it. With false it would go to the next row.
  EXPECT_EQ(console.readLine("", true), c.result);
  EXPECT_EQ(cursorOf(console), (ScreenPosition{c.cursorRow, c.cursorColumn}));
  EXPECT_EQ(rig.display.bells, c.bells);
  // A result may run over several rows; the comparison stops at the 80 columns of row 5.
  const std::string firstRow = c.result.substr(0, screenColumns);
  EXPECT_EQ(rowText(console.grid(), 5, 1, static_cast<int>(firstRow.size())), firstRow);
  // A key left over would mean that the entry ended before its Enter.
  EXPECT_EQ(rig.keys.remaining(), 0u);
}

using namespace keys;

// The cursor column is the entry position plus 1, wrapped at 80: 255 characters fill three rows
// and 15 columns, so the cursor stands at row 8, column 16. Tab goes to the next multiple of 8,
// from position 3 to 8 (column 9), and writes blanks over what it passes. Refused keys ring once
// each, hence 9 bells for nine keys; ignored keys ring none. At 255 characters overwriting still
// works, while appending and inserting are refused.
const EditCase editCases[] = {
    {"typedText", {"HELLO"}, "HELLO", 6},
    {"homeThenBackspaceDeletesFirst", {"ABC", home, backspace}, "BC", 1},
    {"backspaceDeletesBefore", {"ABC", left, backspace}, "AC", 2},
    {"backspaceOnEmptyDoesNothing", {backspace}, "", 1},
    {"rightAtEndEntersBlank", {"AB", right}, "AB ", 4},
    {"rightMovesInside", {"AB", home, right, "X"}, "AX", 3},
    {"tabFromPosition3", {"ABC", tab}, "ABC     ", 9},
    {"tabFromPosition8", {"ABCDEFGH", tab}, "ABCDEFGH        ", 17},
    {"tabOverwrites", {"ABCDEFGHIJ", home, right, tab}, "A       IJ", 9},
    {"insertThenHomeSwitchesInsertOff", {"ACD", left, left, ins, "B", home, "X"}, "XBCD", 2},
    {"insertStaysOnForCharacters", {"AD", left, ins, "BC"}, "ABCD", 4},
    {"leftSwitchesInsertOff", {"AC", ins, left, "B"}, "AB", 3},
    {"escClears", {"ABC", esc}, "", 1},
    {"ctrlUClears", {"ABC", Key::character(21), "Z"}, "Z", 2},
    {"delDeletesAtPosition", {"ABC", home, del}, "BC", 1},
    {"delAtEndDoesNothing", {"ABC", del}, "ABC", 4},
    {"ctrlEndDeletesRest", {"ABCD", left, left, ctrlEnd}, "AB", 3},
    {"ctrlEDeletesRest", {"ABCD", home, Key::character(5)}, "", 1},
    {"wordLeftToStartOfWord", {"ab cd", wordLeft, "X"}, "ab Xd", 5},
    {"wordLeftOverBlanks", {"ab cd  ", wordLeft, "X"}, "ab Xd  ", 5},
    {"wordLeftTwice", {"ab cd", wordLeft, wordLeft, "X"}, "Xb cd", 2},
    {"wordRightToNextWord", {"ab, cd", home, wordRight, "X"}, "ab, Xd", 6},
    {"wordRightAtLastWordGoesToEnd", {"ab cd", home, wordRight, wordRight}, "ab cd", 6},
    {"ctrlLetterMoves", {"ABC", Key::character(11), Key::character(28), Key::character(29), "X"}, "XBC", 2},
    {"ctrlNToEndAndCtrlBWordLeft", {"ab cd", home, Key::character(14), Key::character(2), "X"}, "ab Xd", 5},
    {"ctrlFWordRight", {"ab cd", home, Key::character(6), "X"}, "ab Xd", 5},
    {"ctrlRSwitchesInsert", {"AC", left, Key::character(18), "B"}, "ABC", 3},
    {"ctrlHIsBackspace", {"AB", Key::character(8)}, "A", 2},
    {"ctrlLettersTypeGlyphs", {Key::character(1), Key::character(26), Key::character(127)}, "\x01\x1a\x7f", 4},
    {"upRefusedWithBell", {"AB", up, "C"}, "ABC", 4, 1},
    {"refusedKeys", {Key::character(7), Key::character(12), Key::character(30), Key::character(31),
                     Key::character(255), Key::extended(extendedCode::shiftTab), Key::extended(extendedCode::altLetter('X')),
                     Key::extended(extendedCode::ctrlHome), Key::extended(extendedCode::ctrl2)},
     "", 1, 9},
    {"ignoredKeys", {"A", Key::character(10), Key::extended(extendedCode::f1), Key::extended(extendedCode::f10),
                     Key::extended(extendedCode::f12), "B"},
     "AB", 3},
    {"endOntoColumn1OfNextRow", {std::string(79, 'x'), home, ins, "Q", end}, "Q" + std::string(79, 'x'), 1, 0, 6},
    {"longestEntryRefusesMore", {std::string(255, 'x'), "y"}, std::string(255, 'x'), 16, 1, 8},
    {"longestEntryRefusesInsert", {std::string(255, 'x'), home, ins, "y"}, std::string(255, 'x'), 1, 1},
    {"longestEntryAllowsOverwrite", {std::string(255, 'x'), home, "y"}, "y" + std::string(254, 'x'), 2},
    {"tabBeyondLongestRefused", {std::string(250, 'x'), tab}, std::string(250, 'x'), 11, 1, 8},
};

// GoogleTest builds the test names from these, so a case name must be unique and hold just
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Console, LineEditorKeys, ::testing::ValuesIn(editCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LineEntry, ShrinkBlanksWhatTheEntryLost) {
  ConsoleRig rig;
  Console& console = rig.console;
  console.clearScreen();
  console.locate(5, 1);
  press(rig.keys, {"ABCDEF", home, Key::character(5), enter});
  EXPECT_EQ(console.readLine("", true), "");
  // Eight columns take in the six that the entry had filled and two beyond it.
  EXPECT_EQ(rowText(console.grid(), 5, 1, 8), std::string(8, ' '));
}

TEST(LineEntry, CursorMarkShowsModeOnEntryPosition) {
  ConsoleRig rig;
  Console& console = rig.console;
  console.clearScreen();
  console.locate(3, 10);
  // ABC from column 10 leaves the cursor at column 13; Left brings it to 12. The underline marks
  // overwriting.
  press(rig.keys, {"ABC", left, enter});
  console.readLine("", true);
  EXPECT_EQ(rig.display.lastCursor, (CursorView{{3, 12}, CursorShape::underline}));

  // The second entry begins where the first left the cursor, at column 12. Its half block marks
  // inserting.
  press(rig.keys, {ins, enter});
  console.readLine("", true);
  EXPECT_EQ(rig.display.lastCursor, (CursorView{{3, 12}, CursorShape::halfBlock}));
}

TEST(LineEntry, EntryReachingColumn80MovesCursorToNextRow) {
  ConsoleRig rig;
  Console& console = rig.console;
  console.clearScreen();
  console.locate(21, 1);
  console.printLine("|frame");
  console.locate(20, 35);
  // From column 35, 46 characters end exactly in column 80, so the next entry position is row 21,
  // column 1.
  const std::string typed(46, 'z');
  press(rig.keys, {typed, enter});
  EXPECT_EQ(console.readLine("", true), typed);
  EXPECT_EQ(rowText(console.grid(), 20, 35, 80), typed);
  // The entry position after the last character belongs to the entry and is blanked, which wipes
  // the bar of the frame although nothing was typed there.
  EXPECT_EQ(rowText(console.grid(), 21, 1, 6), " frame");
  EXPECT_EQ(cursorOf(console), (ScreenPosition{21, 1}));
  EXPECT_EQ(rig.display.lastCursor.position, (ScreenPosition{21, 1}));
}

TEST(LineEntry, EntryOnRow24ScrollsOnceAndEditsInPlace) {
  ConsoleRig rig;
  Console& console = rig.console;
  console.clearScreen();
  console.locate(22, 1);
  console.printLine("MARK");
  console.locate(24, 35);
  // 46 characters reach column 80 and scroll; Backspace and two more do not scroll again.
  press(rig.keys, {std::string(46, 'z'), backspace, "YZ", home, "A", enter});
  // The scroll moves the start of the entry from row 24 to row 23. Backspace leaves 45 characters,
  // so Y lands in column 80 and Z in column 1 of row 24. Home must then find the moved start,
  // where A replaces the first z.
  EXPECT_EQ(console.readLine("", true), "A" + std::string(44, 'z') + "YZ");
  EXPECT_EQ(rowText(console.grid(), 21, 1, 4), "MARK");
  EXPECT_EQ(rowText(console.grid(), 23, 35, 80), "A" + std::string(44, 'z') + "Y");
  EXPECT_EQ(rowText(console.grid(), 24, 1, 2), "Z ");
  EXPECT_EQ(cursorOf(console), (ScreenPosition{23, 36}));
}

TEST(LineEntry, EntryBegunOnRow25GoesOnInRow24) {
  ConsoleRig rig;
  Console& console = rig.console;
  console.clearScreen();
  console.locate(23, 1);
  console.printLine("MARK");
  console.locate(25, 75);
  // Columns 75 to 80 of row 25 take six characters. The other four go to row 24 after the text
  // area has scrolled once, which lifts MARK from row 23 to 22 and leaves row 25 in place. Home
  // and End have to cross between the two rows.
  press(rig.keys, {"ABCDEFGHIJ", home, "Z", end, enter});
  EXPECT_EQ(console.readLine("", true), "ZBCDEFGHIJ");
  EXPECT_EQ(rowText(console.grid(), 22, 1, 4), "MARK");
  EXPECT_EQ(rowText(console.grid(), 25, 75, 80), "ZBCDEF");
  EXPECT_EQ(rowText(console.grid(), 24, 1, 4), "GHIJ");
  EXPECT_EQ(cursorOf(console), (ScreenPosition{24, 5}));
}

TEST(LineEntry, PromptThenEntryAndLineEnd) {
  ConsoleRig rig;
  Console& console = rig.console;
  console.clearScreen();
  console.locate(23, 1);
  rig.keys.line("N");
  // The prompt is 40 characters long, so the answer stands in column 41. It is drawn on the screen
  // but is not part of the returned text.
  const std::string prompt = "DO YOU WISH TO RUN ANOTHER CHECK (Y/N)? ";
  EXPECT_EQ(console.readLine(prompt, false), "N");
  EXPECT_EQ(rowText(console.grid(), 23, 1, 41), prompt + "N");
  EXPECT_EQ(cursorOf(console), (ScreenPosition{24, 1}));
}

TEST(LineEntry, LineEndOnRow24Scrolls) {
  ConsoleRig rig;
  Console& console = rig.console;
  console.clearScreen();
  console.locate(24, 1);
  rig.keys.line("AB");
  EXPECT_EQ(console.readLine("? ", false), "AB");
  // The line end after Enter has no row below 24 to go to, so the prompt and its answer move up
  // together.
  EXPECT_EQ(rowText(console.grid(), 23, 1, 4), "? AB");
  EXPECT_EQ(rowText(console.grid(), 24, 1, 4), "    ");
  EXPECT_EQ(cursorOf(console), (ScreenPosition{24, 1}));
}

TEST(LineEntry, PromptEndingInColumn80StartsEntryOnNextRow) {
  ConsoleRig rig;
  Console& console = rig.console;
  console.clearScreen();
  console.locate(6, 1);
  console.printLine("xxxx");
  // Ten characters from column 71 fill the row to column 80, and the entry starts in column 1 of
  // row 6. It overwrites one cell there and leaves the other x marks.
  console.locate(5, 71);
  rig.keys.line("A");
  EXPECT_EQ(console.readLine("0123456789", true), "A");
  EXPECT_EQ(rowText(console.grid(), 5, 71, 80), "0123456789");
  EXPECT_EQ(rowText(console.grid(), 6, 1, 4), "Axxx");
  EXPECT_EQ(cursorOf(console), (ScreenPosition{6, 2}));
}

TEST(LineEntry, EchoUsesCurrentAttribute) {
  ConsoleRig rig;
  Console& console = rig.console;
  console.setColors(14, 1, 1);
  console.clearScreen();
  rig.keys.line("Q");
  console.readLine("", true);
  // Foreground 14 on background 1 makes the attribute 0x1E.
  EXPECT_EQ(console.grid().at(1, 1), (ScreenCell{'Q', 0x1E}));
}

TEST(LineEntry, CtrlTSwitchesKeyLineOnAndOff) {
  ConsoleRig rig;
  Console& console = rig.console;
  console.clearScreen();
  // Ctrl+T acts during the entry, and its effect lasts beyond the Enter: the second entry has to
  // switch the key line off again. Key fields are eight columns wide, so 2 stands in column 9.
  press(rig.keys, {ctrlT, "A", enter});
  console.readLine("", true);
  EXPECT_TRUE(console.state().keyLineShown);
  EXPECT_EQ(rowText(console.grid(), 25, 1, 9), "1       2");
  press(rig.keys, {ctrlT, enter});
  console.readLine("", true);
  EXPECT_FALSE(console.state().keyLineShown);
  EXPECT_EQ(rowText(console.grid(), 25, 1, 9), std::string(9, ' '));
}

// Runs once for Ctrl+C and once for Ctrl+Break, which are different Key values but must end the
// program alike.
class StopByBreak : public ::testing::TestWithParam<Key> {};

TEST_P(StopByBreak, EndsTheProgramAfterItsMessages) {
  ConsoleRig rig;
  Console& console = rig.console;
  console.clearScreen();
  console.sound(440, 50);
  console.locate(10, 1);
  // Keys typed after the stop are discarded; the key pressed at the final wait ends the run.
  press(rig.keys, {"AB", home, GetParam(), "ZZ"});
  // This key must come later than the script, since keys already waiting at the stop are thrown
  // away and could not end the final wait.
  rig.keys.pressLater(Key::character('q'));
  const Nanoseconds before = rig.clock.now();
  EXPECT_THROW(console.readLine("", true), ProgramEnded);

  EXPECT_EQ(rowText(console.grid(), 10, 1, 10), "AB*Break* ");
  EXPECT_EQ(rowText(console.grid(), 11, 1, 32), "Hit any key to return to system ");
  EXPECT_EQ(cursorOf(console), (ScreenPosition{12, 1}));
  EXPECT_GE(rig.recordFilesClosed, 1);
  EXPECT_EQ(rig.keys.remaining(), 0u);
  // The stop takes at least 400 milliseconds of the fake clock, so the test itself does not wait
  // for them.
  EXPECT_GE(rig.clock.now() - before, std::chrono::milliseconds(400));
  // The tone was cut short: nothing is left to wait for.
  const Nanoseconds stopped = rig.clock.now();
  rig.tones.waitForSilence();
  EXPECT_EQ(rig.clock.now(), stopped);
}

INSTANTIATE_TEST_SUITE_P(Console, StopByBreak, ::testing::Values(keys::ctrlC, Key::ctrlBreak()));

}  // namespace
}  // namespace orx::testing
