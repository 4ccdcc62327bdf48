// The picture editor driven by scripts of keys: what they make of the picture, where the cursor
// ends, what the editor asks of the program, and what it lays over the picture on the screen.

#include "ImageEditor.hpp"

#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

namespace orx {
namespace {

using KeyOrText = std::variant<Key, std::string_view>;

// Keys in order; a text stands for its characters typed one by one.
std::vector<Key> script(std::initializer_list<KeyOrText> parts) {
  std::vector<Key> keys;
  for (const KeyOrText& part : parts) {
    if (const Key* key = std::get_if<Key>(&part)) {
      keys.push_back(*key);
    } else {
      // The cast to an unsigned byte keeps a character above 127 from turning into a negative
      // number where char is signed.
      for (const char c : std::get<std::string_view>(part)) keys.push_back(Key::character(static_cast<std::uint8_t>(c)));
    }
  }
  return keys;
}

Key fn(int number) { return Key::extended(modifiableKey::function(number).plain); }
// Alt+1 to Alt+9 have the extended codes 120 to 128 and Alt+0 comes after them as 129, so 0 needs
// its own case: the sum would give 119 for it.
Key alt(int digit) { return Key::extended(static_cast<std::uint8_t>(digit == 0 ? 129 : 119 + digit)); }
// Takes capital letters only: 'Z' gives 90 - 65 + 1 = 26, while 'z' would give 58, the code of a
// colon.
Key ctrl(char letter) { return Key::character(static_cast<std::uint8_t>(letter - 'A' + 1)); }
const Key up = Key::extended(extendedCode::up);
const Key down = Key::extended(extendedCode::down);
const Key left = Key::extended(extendedCode::left);
const Key right = Key::extended(extendedCode::right);
const Key home = Key::extended(extendedCode::home);
const Key end = Key::extended(extendedCode::end);
const Key pageUp = Key::extended(extendedCode::pageUp);
const Key pageDown = Key::extended(extendedCode::pageDown);
const Key del = Key::extended(extendedCode::del);
const Key enter = Key::character(13);
const Key backspace = Key::character(8);
const Key escape = Key::character(27);

// The requests of every key, in order.
std::vector<EditorRequest> play(ImageEditor& editor, const std::vector<Key>& keys) {
  std::vector<EditorRequest> requests;
  for (const Key key : keys) requests.push_back(editor.handle(key));
  return requests;
}

// Rows and columns count from 1, so the last cell of the screen is 25, 80. The attribute holds the
// foreground in its low four bits, the background in the next three and blinking in the top one:
// 0x9E is 14, yellow, on 1, blue, blinking.
struct ExpectedCell {
  int row, column;
  std::uint8_t character, attribute;
};

// The cells are the ones to look at, not the whole picture. A change to a cell that is not listed
// goes unseen, so several cases also list blanks beside or inside what they draw.
struct EditCase {
  const char* name;
  std::vector<Key> keys;
  std::vector<ExpectedCell> cells;
  ScreenPosition cursor;
};

class ImageEditorScript : public ::testing::TestWithParam<EditCase> {};

TEST_P(ImageEditorScript, ChangesThePictureAndMovesTheCursor) {
  // Each case starts from a blank picture with the cursor at 1, 1 and the pen at 0x07.
  ImageEditor editor(CellGrid{}, "USR.SCR");
  const std::vector<EditorRequest> requests = play(editor, GetParam().keys);
  // A script here holds only keys that the editor deals with by itself: a bell, a save or a quit
  // fails the case even if the picture comes out right.
  for (std::size_t i = 0; i < requests.size(); ++i) EXPECT_EQ(requests[i], EditorRequest::none) << "key " << i;
  for (const ExpectedCell& expected : GetParam().cells) {
    EXPECT_EQ(editor.image().at(expected.row, expected.column), (ScreenCell{expected.character, expected.attribute}))
        << "row " << expected.row << ", column " << expected.column;
  }
  EXPECT_EQ(editor.cursor(), GetParam().cursor);
}

// In the first palette case seven steps right take the foreground from 7 to 14, down takes the
// background to 1 and b turns blinking on: 0x9E. Later left gives 13, two ups go past 0 to 7, and
// B turns blinking off: 0x7D, which Esc keeps. The Alt digits 2, 1, 9 make 219, or 0xDB, but 3, 0,
// 6 make 30 and then 6, as 306 is no code. The table starts at 219, so down and right reach 219 +
// 16 + 1 = 236, or 0xEC.
INSTANTIATE_TEST_SUITE_P(
    Keys, ImageEditorScript,
    ::testing::Values(
        EditCase{"TypingWritesInThePenColoursAndStopsAtTheRowEnd",
                 script({"Hi", enter, "x", end, "AB"}),
                 {{1, 1, 'H', 0x07}, {1, 2, 'i', 0x07}, {2, 1, 'x', 0x07}, {2, 80, 'B', 0x07}, {2, 79, ' ', 0x07}},
                 {2, 80}},
        EditCase{"MovesStayOnTheScreen",
                 script({up, left, pageDown, down, end, right, "z"}), {{25, 80, 'z', 0x07}}, {25, 80}},
        EditCase{"HomeAndPageUpGoToTheRowStartAndTheTopRow",
                 script({pageDown, end, home, pageUp, Key::extended(extendedCode::ctrlEnd), up}), {}, {24, 80}},
        EditCase{"AltDigitsTypeTheCodeTheyMake",
                 script({alt(2), alt(1), alt(9), alt(0), alt(0), alt(1), alt(3), alt(0), alt(6), "x"}),
                 {{1, 1, 0xDB, 0x07}, {1, 2, 0x01, 0x07}, {1, 3, 30, 0x07}, {1, 4, 6, 0x07}, {1, 5, 'x', 0x07}},
                 {1, 6}},
        EditCase{"ThePaletteSetsForegroundBackgroundAndBlink",
                 script({fn(4), right, right, right, right, right, right, right, down, "b", enter, "X", fn(4), left,
                         up, up, "B", escape, "Y"}),
                 {{1, 1, 'X', 0x9E}, {1, 2, 'Y', 0x7D}}, {1, 3}},
        EditCase{"ThePaletteWrapsAround",
                 script({fn(4), left, up, enter, "W"}), {{1, 1, 'W', 0x76}}, {1, 2}},
        EditCase{"SingleBoxFromEitherCorner",
                 script({down, right, right, right, right, fn(5), left, left, left, down, down, "s"}),
                 {{2, 2, 0xDA, 0x07}, {2, 3, 0xC4, 0x07}, {2, 5, 0xBF, 0x07}, {3, 2, 0xB3, 0x07}, {3, 3, ' ', 0x07},
                  {3, 5, 0xB3, 0x07}, {4, 2, 0xC0, 0x07}, {4, 4, 0xC4, 0x07}, {4, 5, 0xD9, 0x07}},
                 {4, 2}},
        EditCase{"DoubleBoxInThePenColours",
                 script({fn(4), down, enter, fn(5), right, down, "D"}),
                 {{1, 1, 0xC9, 0x17}, {1, 2, 0xBB, 0x17}, {2, 1, 0xC8, 0x17}, {2, 2, 0xBC, 0x17}}, {2, 2}},
        EditCase{"AOneRowBoxIsALineAndAOneColumnBoxAColumn",
                 script({fn(5), right, right, "d", down, fn(5), down, "s"}),
                 {{1, 1, 0xCD, 0x07}, {1, 3, 0xCD, 0x07}, {2, 3, 0xB3, 0x07}, {3, 3, 0xB3, 0x07}}, {3, 3}},
        EditCase{"FillUsesTheCharacterLastChosenByCodeNotTheTypedOnes",
                 script({alt(1), alt(7), alt(6), "q", fn(5), down, right, "f"}),
                 {{1, 1, 0xB0, 0x07}, {1, 2, 'q', 0x07}, {1, 3, 0xB0, 0x07}, {1, 4, 0xB0, 0x07},
                  {2, 3, 0xB0, 0x07}, {2, 4, 0xB0, 0x07}, {2, 2, ' ', 0x07}, {1, 5, ' ', 0x07}},
                 {2, 4}},
        EditCase{"TheTableTypesItsCharacterOrChoosesTheFillInABlock",
                 script({fn(3), down, right, enter, fn(5), right, fn(3), up, enter, "F"}),
                 {{1, 1, 0xEC, 0x07}, {1, 2, 0xDC, 0x07}, {1, 3, 0xDC, 0x07}}, {1, 3}},
        EditCase{"ColourOnlyKeepsTheCharacters",
                 script({"ab", home, fn(4), right, enter, fn(5), right, "c"}),
                 {{1, 1, 'a', 0x08}, {1, 2, 'b', 0x08}, {1, 3, ' ', 0x07}}, {1, 2}},
        EditCase{"BackspaceDelAndABlockBlankInThePenColours",
                 script({"abcd", backspace, fn(4), down, enter, home, del, right, right, fn(5), backspace}),
                 {{1, 1, ' ', 0x17}, {1, 2, 'b', 0x07}, {1, 3, ' ', 0x17}, {1, 4, ' ', 0x07}}, {1, 3}},
        EditCase{"EscapeLeavesABlockUntouched",
                 script({fn(5), right, down, escape, "s"}), {{1, 1, ' ', 0x07}, {2, 2, 's', 0x07}}, {2, 3}},
        EditCase{"F6TakesTheCellsColoursAndCharacter",
                 script({fn(4), right, down, "B", enter, alt(1), alt(7), alt(7), fn(4), left, enter, left, fn(6),
                         down, "k", fn(5), "f"}),
                 {{2, 1, 'k', 0x98}, {2, 2, 0xB1, 0x98}}, {2, 2}},
        EditCase{"UndoAndRedoStepThroughTheChanges",
                 script({"abc", ctrl('Z'), ctrl('Z'), ctrl('Y')}),
                 {{1, 1, 'a', 0x07}, {1, 2, 'b', 0x07}, {1, 3, ' ', 0x07}}, {1, 3}},
        EditCase{"UndoTakesBackABoxAsOneStep",
                 script({"x", fn(5), right, down, "d", ctrl('Z')}),
                 {{1, 1, 'x', 0x07}, {1, 2, ' ', 0x07}, {2, 2, ' ', 0x07}}, {2, 3}}),
    [](const auto& info) { return std::string(info.param.name); });

// 25 may still grow into 250 to 255, so the bell comes only with the 9. Typing b after an undo
// drops the undone a, so the last Ctrl+Y has nothing to redo.
TEST(ImageEditorRequests, BellsForWhatCannotBeDone) {
  ImageEditor editor(CellGrid{}, "USR.SCR");
  const std::vector<EditorRequest> requests =
      play(editor, script({ctrl('Z'), ctrl('Y'), alt(2), alt(5), alt(9), ctrl('G'), "a", ctrl('Z'), "b", ctrl('Y')}));
  const std::vector<EditorRequest> expected{
      EditorRequest::bell, EditorRequest::bell, EditorRequest::none, EditorRequest::none, EditorRequest::bell,
      EditorRequest::bell, EditorRequest::none, EditorRequest::none, EditorRequest::none, EditorRequest::bell};
  EXPECT_EQ(requests, expected);
  EXPECT_EQ(editor.image().at(1, 1), (ScreenCell{'b', 0x07})) << "259 is no code: nothing typed for it";
}

// The editor only asks for a save; its caller reports the outcome through saved or saveFailed.
// What saved returns depends on why the save was asked for: none after F2 or Ctrl+S, quit after a
// yes to the question.
TEST(ImageEditorRequests, SaveAndQuitAskWhenThereAreChanges) {
  ImageEditor editor(CellGrid{}, "USR.SCR");
  EXPECT_FALSE(editor.modified());
  EXPECT_EQ(editor.handle(fn(2)), EditorRequest::save);
  EXPECT_EQ(editor.handle(ctrl('S')), EditorRequest::save);
  EXPECT_EQ(editor.saved(), EditorRequest::none);

  EXPECT_EQ(play(editor, script({"a", fn(10), escape})),
            (std::vector{EditorRequest::none, EditorRequest::none, EditorRequest::none}))
      << "a question first, and Esc goes back";
  EXPECT_TRUE(editor.modified());
  // A key that is no answer rings the bell and leaves the question standing, so the y after it
  // still counts.
  EXPECT_EQ(play(editor, script({ctrl('Q'), "x", "y"})),
            (std::vector{EditorRequest::none, EditorRequest::bell, EditorRequest::save}));
  editor.saveFailed("Permission denied");
  EXPECT_TRUE(editor.modified()) << "a failed save keeps the editor open";
  EXPECT_EQ(play(editor, script({fn(10), "Y"})), (std::vector{EditorRequest::none, EditorRequest::save}));
  EXPECT_EQ(editor.saved(), EditorRequest::quit);
  EXPECT_FALSE(editor.modified());

  ImageEditor other(CellGrid{}, "USR.SCR");
  EXPECT_EQ(play(other, script({"a", ctrl('C'), "n"})),
            (std::vector{EditorRequest::none, EditorRequest::none, EditorRequest::quit}));
}

TEST(ImageEditorRequests, UndoKeepsTheLast1000Changes) {
  ImageEditor editor(CellGrid{}, "USR.SCR");
  // Makes 1001 changes, one more than is kept. The first 80 fill row 1, then the cursor stays at
  // column 80 and each further x lands on another x. These count as changes too, or fewer than
  // 1000 could be undone.
  for (int change = 0; change <= 1000; ++change) editor.handle(Key::character(change == 0 ? 'F' : 'x'));
  int undone = 0;
  while (editor.handle(ctrl('Z')) == EditorRequest::none) ++undone;
  EXPECT_EQ(undone, 1000);
  EXPECT_EQ(editor.image().at(1, 1), (ScreenCell{'F', 0x07})) << "the first change is past undoing";
  // Column 2 held the second change, the oldest one still kept, so it is blank again.
  EXPECT_EQ(editor.image().at(1, 2), (ScreenCell{' ', 0x07}));
}

TEST(ImageEditorRequests, UndoingBackToTheSavedPictureLeavesNothingToSave) {
  // The picture handed to the constructor counts as the saved one. One undo after "ab" leaves the
  // a and thus a change; the second brings the saved picture back, and F10 quits without a
  // question.
  CellGrid picture;
  picture.at(3, 3) = {'P', 0x4E};
  ImageEditor editor(picture, "USR.SCR");
  play(editor, script({"ab", ctrl('Z')}));
  EXPECT_TRUE(editor.modified());
  editor.handle(ctrl('Z'));
  EXPECT_FALSE(editor.modified());
  EXPECT_EQ(editor.handle(fn(10)), EditorRequest::quit);
}

std::string rowText(const CellGrid& screen, int row) {
  // Column c stands at index c - 1, and a glyph keeps its byte value, so substr(0, 20) is columns
  // 1 to 20.
  std::string text;
  for (int column = 1; column <= screenColumns; ++column) text += static_cast<char>(screen.at(row, column).character);
  return text;
}

TEST(ImageEditorScreen, TheBarCoversRow25OrRow1AndNeverThePicture) {
  CellGrid picture;
  for (int column = 1; column <= screenColumns; ++column) {
    picture.at(1, column) = {'t', 0x1E};
    picture.at(25, column) = {'b', 0x4F};
  }
  ImageEditor editor(picture, "USR.SCR");
  play(editor, script({down, right, right}));
  // The same screen is drawn on three times, so each render must also put the picture back where
  // the bar stood before.
  CellGrid screen;
  CursorView cursor = editor.render(screen);
  EXPECT_EQ(cursor, (CursorView{{2, 3}, CursorShape::underline}));
  EXPECT_EQ(rowText(screen, 25).substr(0, 20), "  2,3     32 07 fg  ");
  EXPECT_EQ(screen.at(25, 1).attribute, 0x70);
  EXPECT_EQ(screen.at(1, 1), (ScreenCell{'t', 0x1E}));

  // The cursor goes to row 25, where the bar would cover it, so the bar moves to row 1 and row 25
  // shows the picture again.
  play(editor, script({pageDown}));
  editor.render(screen);
  EXPECT_EQ(rowText(screen, 1).substr(0, 20), " 25,3   b 98 4F fg 1") << "the cell's glyph stands in column 9";
  EXPECT_EQ(screen.at(25, 1), (ScreenCell{'b', 0x4F}));

  editor.handle(ctrl('T'));
  editor.render(screen);
  EXPECT_EQ(screen, picture) << "with the bar hidden the screen is the picture";
  EXPECT_EQ(editor.image(), picture);
}

TEST(ImageEditorScreen, AMarkedBlockShowsItsColoursSwappedOnTheScreenOnly) {
  ImageEditor editor(CellGrid{}, "USR.SCR");
  // The palette keys make the pen 0x9E. The A goes to 1, 1, left returns to it, and the block runs
  // from there to column 2, so column 3 shows where the swap ends.
  play(editor, script({fn(4), right, right, right, right, right, right, right, down, "B", enter, "A", left, fn(5),
                       right}));
  CellGrid screen;
  editor.render(screen);
  // The two hex digits change places, 0x9E to 0xE9, so the blink bit becomes the bright bit of the
  // foreground and the other way round.
  EXPECT_EQ(screen.at(1, 1), (ScreenCell{'A', 0xE9})) << "yellow on blue blinking shows blue on brown, bright";
  EXPECT_EQ(screen.at(1, 2), (ScreenCell{' ', 0x70}));
  EXPECT_EQ(screen.at(1, 3), (ScreenCell{' ', 0x07}));
  EXPECT_EQ(editor.image().at(1, 1), (ScreenCell{'A', 0x9E}));
  EXPECT_EQ(rowText(screen, 25).substr(0, 10), " Block 2x1");
}

TEST(ImageEditorScreen, TheTableShowsEveryCharacterWithTheChosenOneMarked) {
  ImageEditor editor(CellGrid{}, "USR.SCR");
  play(editor, script({fn(3), right}));
  CellGrid screen;
  const CursorView cursor = editor.render(screen);
  int shown = 0;
  for (int glyph = 0; glyph < 256; ++glyph) {
    // Sixteen glyphs stand in a row with a column between them: 220 is 13 * 16 + 12, so it is in
    // row 5 + 13 = 18 and column 25 + 24 = 49.
    const int row = 5 + glyph / 16;
    const int column = 25 + 2 * (glyph % 16);
    shown += screen.at(row, column).character == glyph;
  }
  EXPECT_EQ(shown, 256);
  EXPECT_EQ(cursor.position, (ScreenPosition{18, 25 + 2 * 12}));
  EXPECT_EQ(screen.at(18, 49).attribute, 0x4E);
  EXPECT_NE(rowText(screen, 25).find("Character 220 (DC)"), std::string::npos);
}

TEST(ImageEditorScreen, TheQuestionAndTheMessagesStandOnTheBar) {
  ImageEditor editor(CellGrid{}, "TITLE.SCR");
  play(editor, script({"a", fn(10)}));
  CellGrid screen;
  editor.render(screen);
  EXPECT_NE(rowText(screen, 25).find("Save the changes to TITLE.SCR?"), std::string::npos);
  editor.handle(Key::character('y'));
  editor.saveFailed("No space left on device");
  editor.render(screen);
  EXPECT_NE(rowText(screen, 25).find("Not saved: No space left on device"), std::string::npos);
  // F2 ends the failure message, saved puts up its own, and Ctrl+T both ends that one and hides
  // the bar. As a message shows even with the bar hidden, its absence proves that the key ended
  // it.
  editor.handle(fn(2));
  editor.saved();
  editor.handle(ctrl('T'));
  editor.render(screen);
  EXPECT_EQ(rowText(screen, 25).find("Saved"), std::string::npos) << "a message lasts until the next key";
  editor.saved();
  editor.render(screen);
  EXPECT_NE(rowText(screen, 25).find("Saved TITLE.SCR"), std::string::npos) << "shown even with the bar hidden";
}

}  // namespace
}  // namespace orx
