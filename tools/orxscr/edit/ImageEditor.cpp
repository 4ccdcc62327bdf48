/*
 * Turns keys into changes of an 80 x 25 picture and lays the picture, with whatever belongs to the
 * present mode, into a grid for showing. handle() gives each key to the handler of the present
 * mode, and what it returns tells the caller to ring, save or quit. Writing a file is left to the
 * caller, who answers a save request with saved() or saveFailed(). Each edit calls
 * rememberForUndo() before it touches the picture, so that undo() and redo() can move whole
 * pictures between two stacks. render() works on a copy, so marks, tables and the bar never get
 * into what is saved.
 */
#include "ImageEditor.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>
#include <utility>

namespace orx {

namespace {

// Each step holds a whole picture, so the number is limited. Undo and redo together stay within
// it: stepping moves an entry from one stack to the other, and a new edit empties the redo stack.
constexpr std::size_t undoDepth = 1000;
// In an attribute the low four bits are the foreground, the next three the background and the top
// bit blink: 0x4E is colour 14 on colour 4.
constexpr std::uint8_t barAttribute = 0x70;     // black on white
constexpr std::uint8_t panelAttribute = 0x1F;   // bright white on blue
constexpr std::uint8_t chosenAttribute = 0x4E;  // yellow on red
constexpr std::uint8_t blank = ' ';
constexpr std::uint8_t pointerLeft = 0x11;  // the triangle pointing left
// Where the status text leaves room for the cell under the cursor and for the pen's sample.
constexpr int cellSampleColumn = 9;
// Both columns are gaps in the formats of statusText(): column 9 is the last of the three blanks
// after the position, column 39 the middle one of the three after "Pen". A change to those formats
// or their field widths has to move these numbers too.
constexpr int penSampleColumn = 39;

namespace ctrl {
// A control character has the number of its letter in the alphabet, Q being the 17th.
constexpr std::uint8_t interrupt = 3;  // Ctrl+C, which the terminal and the window deliver as a key
constexpr std::uint8_t quit = 17;       // Ctrl+Q
constexpr std::uint8_t save = 19;  // Ctrl+S
constexpr std::uint8_t bar = 20;   // Ctrl+T
constexpr std::uint8_t redo = 25;  // Ctrl+Y
constexpr std::uint8_t undo = 26;  // Ctrl+Z
}  // namespace ctrl

constexpr std::uint8_t backspace = 8;
constexpr std::uint8_t tab = 9;
constexpr std::uint8_t enter = 13;
constexpr std::uint8_t escape = 27;

constexpr std::uint8_t functionKey(int number) { return modifiableKey::function(number).plain; }

// The type has to be compared along with the code, because the two kinds of key use the same
// numbers: 120 is Alt+1 as an extended key and the letter x as a character.
bool isExtended(Key key, std::uint8_t code) { return key.type == Key::Type::extended && key.code == code; }
bool isCharacter(Key key, std::uint8_t code) { return key.type == Key::Type::character && key.code == code; }
// `letter` must be a capital, since only the key's side is converted.
bool isLetter(Key key, char letter) {
  return key.type == Key::Type::character && asciiUpperCase(static_cast<char>(key.code)) == letter;
}

// Alt with a digit of the top row: Alt+1 to Alt+9 are 120 to 128, Alt+0 129.
std::optional<int> altDigitOf(Key key) {
  if (key.type != Key::Type::extended || key.code < 120 || key.code > 129) return std::nullopt;
  // Alt+0 comes after Alt+9, so the subtraction would make it 10. For the others it fits: 120
  // gives 1 and 128 gives 9.
  return key.code == 129 ? 0 : key.code - 119;
}

// The line characters of a box: corners top left, top right, bottom left, bottom right, then the
// horizontal and the vertical line.
struct BoxGlyphs {
  std::uint8_t topLeft, topRight, bottomLeft, bottomRight, horizontal, vertical;
};
// Code page 437 codes, given by position: their order must stay that of the members of BoxGlyphs.
constexpr BoxGlyphs singleBox{0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3};
constexpr BoxGlyphs doubleBox{0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA};

// Text running past column 80 is cut there. The row and the first column are not checked and must
// be on the screen, whose rows and columns count from 1.
void writeText(CellGrid& screen, int row, int column, std::string_view text, std::uint8_t attribute) {
  for (const char c : text) {
    if (column > screenColumns) return;
    screen.at(row, column++) = {static_cast<std::uint8_t>(c), attribute};
  }
}

// The bounds are inclusive and the inside is blanked, hiding the picture beneath. Titles and
// contents must therefore be written after the frame.
void drawFrame(CellGrid& screen, int top, int left, int bottom, int right, std::uint8_t attribute) {
  for (int row = top; row <= bottom; ++row) {
    for (int column = left; column <= right; ++column) {
      const bool edgeRow = row == top || row == bottom;
      const bool edgeColumn = column == left || column == right;
      std::uint8_t glyph = blank;
      if (edgeRow && edgeColumn) {
        glyph = row == top ? (column == left ? doubleBox.topLeft : doubleBox.topRight)
                           : (column == left ? doubleBox.bottomLeft : doubleBox.bottomRight);
      } else if (edgeRow) {
        glyph = doubleBox.horizontal;
      } else if (edgeColumn) {
        glyph = doubleBox.vertical;
      }
      screen.at(row, column) = {glyph, attribute};
    }
  }
}

// A cell of a marked block: its foreground and background swapped, bright and blink kept.
std::uint8_t markedAttribute(std::uint8_t attribute) {
  // Swapping 0x1E gives 0x69: foreground 6 and background 1 change places while the bright bit
  // 0x08 stays. The bright bit cannot move along, as a background has three bits only. Swapping
  // again gives 0x1E back.
  return static_cast<std::uint8_t>((attribute & 0x88) | ((attribute & 0x07) << 4) | ((attribute >> 4) & 0x07));
}

// The picker's table: 16 rows of 16 characters, two cells apart, in a frame.
constexpr int pickerTop = 4;
constexpr int pickerLeft = 23;
// The high half of the code chooses the row and the low half the column: 0xDB is row 13, column 11
// of the table, so it stands at screen row 4 + 1 + 13 = 18 and column 23 + 2 + 22 = 47.
constexpr ScreenPosition pickerCell(std::uint8_t glyph) {
  return {pickerTop + 1 + glyph / 16, pickerLeft + 2 + 2 * (glyph % 16)};
}

// drawHelp() sizes its frame by this list and checks no limits. A line has room for 71 characters
// before the right edge, and 21 lines fit before the frame reaches row 25, where the bar may be. A
// \x escape takes in every hex digit that follows it, which is why \xDB ends its literal.
constexpr std::array<std::string_view, 19> helpLines = {
    "Arrows, Home, End, PgUp, PgDn   move (Ctrl+Home, Ctrl+End: corners)",
    "Characters                      type in the pen's colours",
    "Alt+digits                      type a code: Alt+2 Alt+1 Alt+9 is \xDB",
    "F3                              the table of all 256 characters",
    "Backspace, Del                  blank the cell before, under the cursor",
    "Enter, Tab                      next row, next tab stop",
    "F4                              the palette: Left/Right foreground,",
    "                                Up/Down background, B blink",
    "F6                              take the cell's colours and character",
    "F5                              mark a block, then move to its corner:",
    "                                S single box, D double box,",
    "                                F fill with the fill character,",
    "                                C colour only, Del blank, Esc leave",
    "Ctrl+Z, Ctrl+Y                  undo, redo",
    "Ctrl+T                          hide or show the bar",
    "F2, Ctrl+S                      save",
    "F10, Ctrl+Q, Ctrl+C             quit (asks when there are changes)",
    "",
    "Any key closes this list.",
};

}  // namespace

// Both pictures start equal, so modified() is false until a cell really differs.
ImageEditor::ImageEditor(const CellGrid& image, std::string fileName)
    : image_(image), savedImage_(image), fileName_(std::move(fileName)) {}

// A message lasts until the next key, whichever it is, because it is cleared before the key acts.
// Ctrl+Break does nothing beyond that, in every mode, and leaves a half-typed Alt code waiting.
EditorRequest ImageEditor::handle(Key key) {
  message_.clear();
  if (key.type == Key::Type::ctrlBreak) return EditorRequest::none;
  switch (mode_) {
    case Mode::editing: return handleEditing(key);
    case Mode::block: return handleBlock(key);
    case Mode::picker: return handlePicker(key);
    case Mode::palette: return handlePalette(key);
    // The key that closes the list is used up: a letter pressed here is not typed into the
    // picture.
    case Mode::help: mode_ = Mode::editing; return EditorRequest::none;
    case Mode::quitQuestion: return handleQuitQuestion(key);
  }
  return EditorRequest::none;
}

// The picture is taken as it stands now, so it must be the one that was written. If keys were
// handled between the request and this call, their changes would count as saved. The exchange
// clears the flag, so that a later plain save does not quit.
EditorRequest ImageEditor::saved() {
  savedImage_ = image_;
  message_ = "Saved " + fileName_;
  return std::exchange(quitAfterSave_, false) ? EditorRequest::quit : EditorRequest::none;
}

// The saved picture is left alone, so the changes still count as unsaved. Without clearing the
// flag, the next save that succeeds would end the editor.
void ImageEditor::saveFailed(const std::string& reason) {
  quitAfterSave_ = false;
  message_ = "Not saved: " + reason;
}

// Alt digits are looked at first, or a second digit would end the code it belongs to. A waiting
// code is typed before the other key acts: after Alt+2, the letter x gives character 2 and then x,
// F2 saves a picture that has the character in it, and Ctrl+Z takes it straight out again. No
// other mode is entered with a code still waiting.
EditorRequest ImageEditor::handleEditing(Key key) {
  if (const auto digit = altDigitOf(key)) return takeAltDigit(*digit);
  if (altCode_) {
    // A code of fewer digits ends at the next other key, which then acts as usual.
    typeChosenGlyph(static_cast<std::uint8_t>(*std::exchange(altCode_, std::nullopt)));
  }
  if (moveCursor(key)) return EditorRequest::none;
  if (key.type == Key::Type::character) {
    switch (key.code) {
      case ctrl::save: return EditorRequest::save;
      case ctrl::interrupt:
      case ctrl::quit: return requestQuit();
      case ctrl::undo: return undo();
      case ctrl::redo: return redo();
      case ctrl::bar: barShown_ = !barShown_; return EditorRequest::none;
      case backspace:
        // In column 1 the cursor stays and its own cell is blanked. The move comes before the
        // snapshot, so undo puts the cursor on the blanked cell, not where it was before the key.
        cursor_.column = std::max(1, cursor_.column - 1);
        eraseCell(cursor_);
        return EditorRequest::none;
      // Tab stops are columns 1, 9, 17 and so on: from column 8, 7 / 8 * 8 + 9 is 9, and from
      // column 9 it is 17. From column 73 on the result would be 81, which is held at 80.
      case tab: cursor_.column = std::min(screenColumns, (cursor_.column - 1) / 8 * 8 + 9); return EditorRequest::none;
      case enter:
        // Nothing scrolls: on row 25 the cursor just goes back to column 1.
        cursor_ = {std::min(screenRows, cursor_.row + 1), 1};
        return EditorRequest::none;
      case escape: return EditorRequest::none;
      default:
        // The control codes without a command ring here. Their characters can still be drawn,
        // through Alt with digits or the table.
        if (key.code < ' ') return EditorRequest::bell;
        typeGlyph(key.code);
        return EditorRequest::none;
    }
  }
  if (key.type == Key::Type::extended) {
    if (key.code == functionKey(1)) {
      mode_ = Mode::help;
      return EditorRequest::none;
    }
    if (key.code == functionKey(2)) return EditorRequest::save;
    if (key.code == functionKey(10)) return requestQuit();
    if (key.code == functionKey(3)) {
      // Has to be set before the table opens: it decides where Enter and Esc lead, and whether
      // Enter types the character or just makes it the fill character.
      pickerReturn_ = Mode::editing;
      mode_ = Mode::picker;
      return EditorRequest::none;
    }
    if (key.code == functionKey(4)) {
      mode_ = Mode::palette;
      return EditorRequest::none;
    }
    if (key.code == functionKey(5)) {
      // The block starts as the single cell under the cursor. The anchor then stays while the
      // cursor moves the opposite corner.
      anchor_ = cursor_;
      mode_ = Mode::block;
      return EditorRequest::none;
    }
    if (key.code == functionKey(6)) {
      const ScreenCell cell = image_.at(cursor_.row, cursor_.column);
      // Splits the attribute as Pen::attribute() joins it: 0x9E becomes foreground 14, background
      // 1 and blink. The picture does not change, so no undo step is kept.
      pen_ = {cell.attribute & 0x0F, (cell.attribute >> 4) & 0x07, (cell.attribute & 0x80) != 0};
      brush_ = cell.character;
      return EditorRequest::none;
    }
    if (key.code == extendedCode::del) {
      eraseCell(cursor_);
      return EditorRequest::none;
    }
  }
  return EditorRequest::bell;
}

// Quits at once when everything is saved; otherwise asks first.
EditorRequest ImageEditor::requestQuit() {
  // modified() compares the pictures themselves, so after undoing back to the saved one the editor
  // quits without asking.
  if (!modified()) return EditorRequest::quit;
  mode_ = Mode::quitQuestion;
  return EditorRequest::none;
}

// Builds the code digit by digit: Alt+2, Alt+1, Alt+9 gives 2, 21, 219. After 25 a further 6 would
// make 256, so the whole code is dropped with a bell and nothing is typed.
EditorRequest ImageEditor::takeAltDigit(int digit) {
  const int code = altCode_.value_or(0) * 10 + digit;
  if (code > 255) {
    altCode_.reset();
    return EditorRequest::bell;
  }
  // The digits are counted because leading zeros do not show in the value: 0, 6, 5 must end as 65
  // at the third digit.
  altDigits_ = altCode_ ? altDigits_ + 1 : 1;
  altCode_ = code;
  // A code is complete early when even a following 0 would pass 255: 26 is typed at once, since
  // 260 is too much, while 25 waits for a third digit.
  if (altDigits_ == 3 || code * 10 > 255) typeChosenGlyph(static_cast<std::uint8_t>(*std::exchange(altCode_, std::nullopt)));
  return EditorRequest::none;
}

// True means that the key was a movement key, even if the cursor was already at the edge, so
// callers neither ring nor look further. The limits here keep the cursor within rows 1 to 25 and
// columns 1 to 80, which the accesses to the picture rely on.
bool ImageEditor::moveCursor(Key key) {
  if (key.type != Key::Type::extended) return false;
  ScreenPosition& at = cursor_;
  switch (key.code) {
    case extendedCode::up: at.row = std::max(1, at.row - 1); return true;
    case extendedCode::down: at.row = std::min(screenRows, at.row + 1); return true;
    case extendedCode::left: at.column = std::max(1, at.column - 1); return true;
    case extendedCode::right: at.column = std::min(screenColumns, at.column + 1); return true;
    case extendedCode::home: at.column = 1; return true;
    case extendedCode::end: at.column = screenColumns; return true;
    case extendedCode::pageUp: at.row = 1; return true;
    case extendedCode::pageDown: at.row = screenRows; return true;
    case extendedCode::ctrlHome: at = {1, 1}; return true;
    case extendedCode::ctrlEnd: at = {screenRows, screenColumns}; return true;
    default: return false;
  }
}

// At column 80 the cursor stays, so the next character replaces this one instead of wrapping to
// the next row.
void ImageEditor::typeGlyph(std::uint8_t glyph) {
  rememberForUndo();
  image_.at(cursor_.row, cursor_.column) = {glyph, pen_.attribute()};
  cursor_.column = std::min(screenColumns, cursor_.column + 1);
}

// A character chosen by its code (Alt+digits, the table) is also the one blocks are filled with.
void ImageEditor::typeChosenGlyph(std::uint8_t glyph) {
  brush_ = glyph;
  typeGlyph(glyph);
}

// The blank takes the pen's colours, not those the cell had. Blanking a blank cell is an undo step
// as well.
void ImageEditor::eraseCell(ScreenPosition at) {
  rememberForUndo();
  image_.at(at.row, at.column) = {blank, pen_.attribute()};
}

// Must be called once per edit, before its first cell changes: then a whole box or fill is undone
// in one step. Redo is emptied because its pictures do not contain the new edit.
void ImageEditor::rememberForUndo() {
  if (undo_.size() == undoDepth) undo_.pop_front();
  undo_.push_back({image_, cursor_});
  redo_.clear();
}

EditorRequest ImageEditor::undo() { return stepBack(undo_, redo_); }
EditorRequest ImageEditor::redo() { return stepBack(redo_, undo_); }

// Brings back the last picture of `from`, keeping the present one on `to`.
EditorRequest ImageEditor::stepBack(std::deque<Snapshot>& from, std::deque<Snapshot>& to) {
  // The savedImage_ member takes no part in this, so stepping back past a save makes the picture
  // count as changed again.
  if (from.empty()) return EditorRequest::bell;
  to.push_back({image_, cursor_});
  image_ = from.back().image;
  cursor_ = from.back().cursor;
  from.pop_back();
  return EditorRequest::none;
}

// Puts the corners in order whichever way the cursor went: anchor 10,20 and cursor 5,30 give rows
// 5 to 10 and columns 20 to 30, both ends included.
ImageEditor::Block ImageEditor::markedBlock() const {
  return {std::min(anchor_.row, cursor_.row), std::min(anchor_.column, cursor_.column),
          std::max(anchor_.row, cursor_.row), std::max(anchor_.column, cursor_.column)};
}

// A command that draws, and Esc or F5, fall through to the end and leave the mode; an unknown key
// rings and keeps the block. F3 returns early: anchor and cursor stay put while the table is open,
// so the same block is there afterwards.
EditorRequest ImageEditor::handleBlock(Key key) {
  if (moveCursor(key)) return EditorRequest::none;
  const Block block = markedBlock();
  if (isLetter(key, 'S') || isLetter(key, 'D')) {
    drawBox(block, isLetter(key, 'D'));
  } else if (isLetter(key, 'F')) {
    fillBlock(block, brush_);
  } else if (isLetter(key, 'C')) {
    fillBlock(block, std::nullopt);
  } else if (isExtended(key, extendedCode::del) || isCharacter(key, backspace)) {
    fillBlock(block, blank);
  } else if (isExtended(key, functionKey(3))) {
    pickerReturn_ = Mode::block;
    mode_ = Mode::picker;
    return EditorRequest::none;
  } else if (!isCharacter(key, escape) && !isExtended(key, functionKey(5))) {
    return EditorRequest::bell;
  }
  mode_ = Mode::editing;
  return EditorRequest::none;
}

// A block one row high draws a horizontal line, one column wide a vertical line.
void ImageEditor::drawBox(const Block& block, bool doubleLines) {
  const BoxGlyphs& glyphs = doubleLines ? doubleBox : singleBox;
  rememberForUndo();
  const auto put = [&](int row, int column, std::uint8_t glyph) { image_.at(row, column) = {glyph, pen_.attribute()}; };
  // Lines need their own cases, since the lower corners would otherwise overwrite the upper ones
  // in the same row. A single cell passes this test first and gets the horizontal character.
  if (block.top == block.bottom) {
    for (int column = block.left; column <= block.right; ++column) put(block.top, column, glyphs.horizontal);
    return;
  }
  if (block.left == block.right) {
    for (int row = block.top; row <= block.bottom; ++row) put(row, block.left, glyphs.vertical);
    return;
  }
  // The edges leave out the corners, which are put last; a box of 2 x 2 is corners alone. The
  // cells inside keep what they had.
  for (int column = block.left + 1; column < block.right; ++column) {
    put(block.top, column, glyphs.horizontal);
    put(block.bottom, column, glyphs.horizontal);
  }
  for (int row = block.top + 1; row < block.bottom; ++row) {
    put(row, block.left, glyphs.vertical);
    put(row, block.right, glyphs.vertical);
  }
  put(block.top, block.left, glyphs.topLeft);
  put(block.top, block.right, glyphs.topRight);
  put(block.bottom, block.left, glyphs.bottomLeft);
  put(block.bottom, block.right, glyphs.bottomRight);
}

// Without a glyph, the cells keep theirs and take the pen's colours only.
void ImageEditor::fillBlock(const Block& block, std::optional<std::uint8_t> glyph) {
  rememberForUndo();
  for (int row = block.top; row <= block.bottom; ++row) {
    for (int column = block.left; column <= block.right; ++column) {
      ScreenCell& cell = image_.at(row, column);
      // The new cell is made in full before it is assigned, so the old character can still be read
      // here.
      cell = {glyph.value_or(cell.character), pen_.attribute()};
    }
  }
}

EditorRequest ImageEditor::handlePicker(Key key) {
  if (key.type == Key::Type::extended) {
    switch (key.code) {
      // The cast wraps round at 256, so the choice never leaves the table: up from 0x05 gives 0xF5
      // in the same column, and left from 0x10 gives 0x0F, the end of the row above.
      case extendedCode::up: pickerGlyph_ = static_cast<std::uint8_t>(pickerGlyph_ - 16); return EditorRequest::none;
      case extendedCode::down: pickerGlyph_ = static_cast<std::uint8_t>(pickerGlyph_ + 16); return EditorRequest::none;
      case extendedCode::left: pickerGlyph_ = static_cast<std::uint8_t>(pickerGlyph_ - 1); return EditorRequest::none;
      case extendedCode::right: pickerGlyph_ = static_cast<std::uint8_t>(pickerGlyph_ + 1); return EditorRequest::none;
      case extendedCode::home: pickerGlyph_ = static_cast<std::uint8_t>(pickerGlyph_ & 0xF0); return EditorRequest::none;
      case extendedCode::end: pickerGlyph_ = static_cast<std::uint8_t>(pickerGlyph_ | 0x0F); return EditorRequest::none;
      default: break;
    }
  }
  if (isCharacter(key, enter)) {
    // The mode is restored first and then tested. Back in a block, Enter draws nothing yet: F has
    // still to be pressed.
    mode_ = pickerReturn_;
    if (mode_ == Mode::editing) {
      typeChosenGlyph(pickerGlyph_);
    } else {
      brush_ = pickerGlyph_;
    }
    return EditorRequest::none;
  }
  if (isCharacter(key, escape) || isExtended(key, functionKey(3))) {
    mode_ = pickerReturn_;
    return EditorRequest::none;
  }
  return EditorRequest::bell;
}

// Each change reaches the pen at once, so Esc closes the palette just as Enter does and takes
// nothing back. Adding 15 or 7 steps down by one without a negative remainder: foreground 0
// becomes 15, and 7 becomes 22 % 16 = 6.
EditorRequest ImageEditor::handlePalette(Key key) {
  if (isExtended(key, extendedCode::left)) {
    pen_.foreground = (pen_.foreground + 15) % 16;
  } else if (isExtended(key, extendedCode::right)) {
    pen_.foreground = (pen_.foreground + 1) % 16;
  } else if (isExtended(key, extendedCode::up)) {
    pen_.background = (pen_.background + 7) % 8;
  } else if (isExtended(key, extendedCode::down)) {
    pen_.background = (pen_.background + 1) % 8;
  } else if (isLetter(key, 'B')) {
    pen_.blink = !pen_.blink;
  } else if (isCharacter(key, enter) || isCharacter(key, escape) || isExtended(key, functionKey(4))) {
    mode_ = Mode::editing;
  } else {
    return EditorRequest::bell;
  }
  return EditorRequest::none;
}

EditorRequest ImageEditor::handleQuitQuestion(Key key) {
  if (isLetter(key, 'Y')) {
    // Quitting waits for saved(). The mode goes back to editing now, so that after a failed save
    // the user is in the picture again with the reason on the bar.
    quitAfterSave_ = true;
    mode_ = Mode::editing;
    return EditorRequest::save;
  }
  if (isLetter(key, 'N')) return EditorRequest::quit;
  if (isCharacter(key, escape)) {
    mode_ = Mode::editing;
    return EditorRequest::none;
  }
  return EditorRequest::bell;
}

int ImageEditor::barRow() const { return cursor_.row == screenRows ? 1 : screenRows; }

CursorView ImageEditor::render(CellGrid& screen) const {
  screen = image_;
  CursorView cursor{cursor_, CursorShape::underline};
  if (mode_ == Mode::block) {
    const Block block = markedBlock();
    for (int row = block.top; row <= block.bottom; ++row) {
      for (int column = block.left; column <= block.right; ++column) {
        ScreenCell& cell = screen.at(row, column);
        cell.attribute = markedAttribute(cell.attribute);
      }
    }
  } else if (mode_ == Mode::picker) {
    drawPicker(screen);
    cursor.position = pickerCell(pickerGlyph_);
  } else if (mode_ == Mode::help) {
    drawHelp(screen);
    cursor.shape = CursorShape::hidden;
  }
  // A hidden bar comes back for messages and for the other modes, whose choices it explains. It is
  // drawn last, over everything else.
  if (barShown_ || mode_ != Mode::editing || !message_.empty()) drawBar(screen);
  return cursor;
}

void ImageEditor::drawBar(CellGrid& screen) const {
  const int row = barRow();
  for (int column = 1; column <= screenColumns; ++column) screen.at(row, column) = {blank, barAttribute};
  if (mode_ == Mode::palette) {
    drawPaletteBar(screen, row);
    return;
  }
  writeText(screen, row, 1, statusText(), barAttribute);
  // Other texts have no gaps at the sample columns, so the samples would overwrite letters.
  if (mode_ == Mode::editing && message_.empty()) {
    // The cell under the cursor, and a sample of the pen with the character that fills a block.
    const ScreenCell cell = image_.at(cursor_.row, cursor_.column);
    screen.at(row, cellSampleColumn) = cell;
    screen.at(row, penSampleColumn) = {brush_, pen_.attribute()};
  }
}

std::string ImageEditor::statusText() const {
  char text[128];  // longer than the bar: writeText cuts at its end
  const ScreenCell cell = image_.at(cursor_.row, cursor_.column);
  switch (mode_) {
    case Mode::block: {
      const Block block = markedBlock();
      // Width comes before height, and 1 is added because both edges belong to the block: columns
      // 20 to 30 are 11.
      std::snprintf(text, sizeof text, " Block %dx%d  S single box  D double box  F fill  C colour  Del blank  Esc",
                    block.right - block.left + 1, block.bottom - block.top + 1);
      return text;
    }
    case Mode::picker:
      std::snprintf(text, sizeof text, " Character %3d (%02X)  Arrows choose  Enter %s  Esc back", pickerGlyph_,
                    pickerGlyph_, pickerReturn_ == Mode::editing ? "types it" : "fills with it");
      return text;
    case Mode::help: return " Keys of the editor";
    case Mode::quitQuestion:
      return " Save the changes to " + fileName_ + "?  Y save and quit  N quit without saving  Esc back";
    case Mode::editing:
    case Mode::palette: break;
  }
  std::snprintf(text, sizeof text, " %2d,%-2d   %3d %02X fg %2d bg %d %-5s", cursor_.row, cursor_.column,
                cell.character, cell.attribute, cell.attribute & 0x0F, (cell.attribute >> 4) & 0x07,
                (cell.attribute & 0x80) != 0 ? "blink" : "");
  std::string status = text;
  // The message takes the place of the pen's part. The position part is 32 characters long, so
  // with two blanks between them 46 characters of the message fit.
  if (!message_.empty()) return (status + "  " + message_).substr(0, screenColumns);
  if (altCode_) {
    std::snprintf(text, sizeof text, "  Alt code %d_", *altCode_);
    return status + text;
  }
  // The blanks are as wide as "changed", which keeps the words after them from jumping.
  std::snprintf(text, sizeof text, "  Pen   fg %2d bg %d %-5s %s F1 keys", pen_.foreground, pen_.background,
                pen_.blink ? "blink" : "", modified() ? "changed" : "       ");
  return status + text;
}

void ImageEditor::drawPaletteBar(CellGrid& screen, int row) const {
  writeText(screen, row, 1, " Fg", barAttribute);
  for (int colour = 0; colour < 16; ++colour) {
    const int column = 5 + 2 * colour;
    // The full block shows nothing but its foreground, so the colour's number serves as the whole
    // attribute. Colours stand two columns apart to leave a cell for the pointer.
    screen.at(row, column) = {0xDB, static_cast<std::uint8_t>(colour)};
    if (colour == pen_.foreground) screen.at(row, column + 1) = {pointerLeft, barAttribute};
  }
  writeText(screen, row, 38, "Bg", barAttribute);
  for (int colour = 0; colour < 8; ++colour) {
    const int column = 41 + 2 * colour;
    screen.at(row, column) = {0xDB, static_cast<std::uint8_t>(colour)};
    if (colour == pen_.background) screen.at(row, column + 1) = {pointerLeft, barAttribute};
  }
  writeText(screen, row, 58, pen_.blink ? "B blink on " : "B blink off", barAttribute);
  writeText(screen, row, 70, "Ab", pen_.attribute());
  writeText(screen, row, 73, "Enter", barAttribute);
}

void ImageEditor::drawPicker(CellGrid& screen) const {
  drawFrame(screen, pickerTop, pickerLeft, pickerTop + 17, pickerLeft + 34, panelAttribute);
  writeText(screen, pickerTop, pickerLeft + 12, " Characters ", panelAttribute);
  // The counter is an int because an 8-bit one would wrap to 0 after 255 and never end the loop.
  for (int glyph = 0; glyph < 256; ++glyph) {
    const ScreenPosition at = pickerCell(static_cast<std::uint8_t>(glyph));
    screen.at(at.row, at.column) = {static_cast<std::uint8_t>(glyph),
                                    glyph == pickerGlyph_ ? chosenAttribute : panelAttribute};
  }
}

void ImageEditor::drawHelp(CellGrid& screen) const {
  constexpr int top = 2;
  constexpr int left = 4;
  // The frame has one row more than the list above and below: 19 lines make it rows 2 to 22, clear
  // of the bar on row 1 or 25.
  drawFrame(screen, top, left, top + static_cast<int>(helpLines.size()) + 1, screenColumns - 3, panelAttribute);
  writeText(screen, top, left + 2, " Keys ", panelAttribute);
  for (std::size_t line = 0; line < helpLines.size(); ++line) {
    writeText(screen, top + 1 + static_cast<int>(line), left + 2, helpLines[line], panelAttribute);
  }
}

}  // namespace orx
