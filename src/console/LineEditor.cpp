// Line entry: Console::readLine and the stop by Ctrl+C or Ctrl+Break.

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "console/Console.hpp"

namespace orx {

namespace {

// enter() holds the entry to this length, so run() can reserve the whole text up front.
constexpr std::size_t longestEntry = 255;
// How long "Hit any key to return to system" stands before keys count again.
constexpr std::chrono::milliseconds breakPause{500};

// What one key means to the entry. `ignore` passes over the key in silence, while `refuse` answers
// it with a beep.
enum class EditAction {
  enterCharacter,
  finish,
  backspace,
  deleteAtPosition,
  left,
  right,
  home,
  end,
  wordLeft,
  wordRight,
  deleteToEnd,
  clear,
  tab,
  toggleInsert,
  toggleKeyLine,
  stop,
  ignore,
  refuse,
};

// Maps a character code to its action. Whatever is neither listed nor within 32 to 254 is refused:
// 0, 7, 12, 30, 31 and 255.
EditAction actionOfCharacter(std::uint8_t code) {
  switch (code) {
    case 13: return EditAction::finish;        // Enter, Ctrl+M
    case 8: return EditAction::backspace;      // Backspace, Ctrl+H
    case 29: return EditAction::left;          // Ctrl+]
    case 28: return EditAction::right;         // Ctrl+backslash
    case 11: return EditAction::home;          // Ctrl+K
    case 14: return EditAction::end;           // Ctrl+N
    case 2: return EditAction::wordLeft;       // Ctrl+B
    case 6: return EditAction::wordRight;      // Ctrl+F
    case 5: return EditAction::deleteToEnd;    // Ctrl+E
    case 27: return EditAction::clear;         // Esc
    case 21: return EditAction::clear;         // Ctrl+U
    case 9: return EditAction::tab;            // Tab, Ctrl+I
    case 18: return EditAction::toggleInsert;  // Ctrl+R
    case 20: return EditAction::toggleKeyLine; // Ctrl+T
    case 3: return EditAction::stop;           // Ctrl+C
    case 10: return EditAction::ignore;        // Ctrl+J
    // The Ctrl letters without an editing meaning are typed as their glyphs.
    case 1: case 4: case 15: case 16: case 17: case 19: case 22: case 23: case 24: case 25: case 26:
      return EditAction::enterCharacter;
    default:
      return code >= 32 && code <= 254 ? EditAction::enterCharacter : EditAction::refuse;
  }
}

// Up (72) and Down (80) are not listed and lie outside F1 to F10 (59 to 68), so they beep, while
// the function keys do nothing here.
EditAction actionOfExtended(std::uint8_t code) {
  switch (code) {
    case extendedCode::home: return EditAction::home;
    case extendedCode::left: return EditAction::left;
    case extendedCode::right: return EditAction::right;
    case extendedCode::end: return EditAction::end;
    case extendedCode::del: return EditAction::deleteAtPosition;
    case extendedCode::insert: return EditAction::toggleInsert;
    case extendedCode::ctrlLeft: return EditAction::wordLeft;
    case extendedCode::ctrlRight: return EditAction::wordRight;
    case extendedCode::ctrlEnd: return EditAction::deleteToEnd;
    case extendedCode::f11:
    case extendedCode::f12: return EditAction::ignore;
    default:
      return code >= extendedCode::f1 && code <= extendedCode::f10 ? EditAction::ignore : EditAction::refuse;
  }
}

EditAction actionOf(Key key) {
  switch (key.type) {
    case Key::Type::character: return actionOfCharacter(key.code);
    case Key::Type::extended: return actionOfExtended(key.code);
    case Key::Type::ctrlBreak: return EditAction::stop;
  }
  // The switch covers the three key types, so this is reached only by a type value outside the
  // enumeration.
  return EditAction::refuse;
}

// Moving, ending and deleting the whole or the rest of the entry leave insert mode.
bool switchesInsertOff(EditAction action) {
  // Typing, Tab, Backspace and Del are left out, so insert mode lasts through them.
  switch (action) {
    case EditAction::finish:
    case EditAction::clear:
    case EditAction::deleteToEnd:
    case EditAction::left:
    case EditAction::right:
    case EditAction::home:
    case EditAction::end:
    case EditAction::wordLeft:
    case EditAction::wordRight: return true;
    default: return false;
  }
}

// Only ASCII letters and digits make up a word; an accented letter of code page 437 (128 and up)
// separates words as a space does.
bool isAlphanumeric(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

// One line entry on the console's screen. The entry is shown from its start cell on like printed
// text; `rows_` holds the screen row of each of its rows, since scrolling moves them up (and an entry
// begun on row 25 goes on in row 24).
class LineEditor {
 public:
  explicit LineEditor(Console& console) : console_(console), state_(console.state()) {}

  std::string run(std::string_view prompt, bool staysOnLine);

 private:
  ScreenPosition cellOf(std::size_t index) const;
  void moveTo(std::size_t index);
  void openNextRow();
  void drawCell(std::size_t index, std::uint8_t character);
  void redrawFrom(std::size_t first, std::size_t oldLength);
  void placeCursor();
  void enter(std::string_view characters);
  void erase(std::size_t first, std::size_t count);
  void moveToPosition(std::size_t position);
  void toggleKeyLine();
  [[noreturn]] void stop();

  Console& console_;
  // Refers to the console's own state, so the cursor fields read after a console call show where
  // that call left the cursor.
  const ConsoleState& state_;
  std::string text_;
  // Index into text_ of the cell under the cursor, from 0 to text_.size(); at the upper end the
  // next character is appended.
  std::size_t position_ = 0;
  bool insertMode_ = false;
  // Screen column of the entry's first character, 1 to 80. It stays fixed for the whole entry;
  // only the rows move.
  int startColumn_ = 1;
  std::vector<int> rows_;
};

// Each call builds a new editor, so an entry begins empty and with insert mode off.
std::string Console::readLine(std::string_view prompt, bool staysOnLine) {
  return LineEditor(*this).run(prompt, staysOnLine);
}

std::string LineEditor::run(std::string_view prompt, bool staysOnLine) {
  console_.writeText(prompt);
  // A prompt that ends in column 80 leaves the cursor pending. The next line is opened here
  // because cellOf() reckons from startColumn_, which must be a real column.
  if (state_.cursorColumn == pendingWrap) {
    console_.advanceLine();
    console_.putCharacter(state_.cursorRow, state_.cursorColumn, blankCharacter);
  }
  startColumn_ = state_.cursorColumn;
  rows_.assign(1, state_.cursorRow);
  text_.reserve(longestEntry);

  for (;;) {
    const Key key = console_.waitKey(insertMode_ ? CursorShape::halfBlock : CursorShape::underline);
    const EditAction action = actionOf(key);
    // Done before the action and whether or not it has an effect: Left at position 0 moves nothing
    // but still ends insert mode.
    if (switchesInsertOff(action)) insertMode_ = false;
    switch (action) {
      case EditAction::enterCharacter: {
        const char typed = static_cast<char>(key.code);
        enter(std::string_view(&typed, 1));
        continue;
      }
      case EditAction::finish:
        if (!staysOnLine) console_.advanceLine();
        return text_;
      case EditAction::backspace:
        if (position_ > 0) {
          // The position moves first because erase() ends by placing the cursor at position_.
          --position_;
          erase(position_, 1);
        } else if (!text_.empty()) {
          // At the start of the entry, Backspace deletes the character under the cursor, as Del
          // does.
          erase(0, 1);
        }
        continue;
      case EditAction::deleteAtPosition:
        if (position_ < text_.size()) erase(position_, 1);
        continue;
      case EditAction::left:
        if (position_ > 0) moveToPosition(position_ - 1);
        continue;
      case EditAction::right:
        if (position_ < text_.size()) {
          moveToPosition(position_ + 1);
        } else {
          // Right at the end of the entry lengthens it by a space, or beeps when it is full.
          enter(" ");
        }
        continue;
      case EditAction::home: moveToPosition(0); continue;
      case EditAction::end: moveToPosition(text_.size()); continue;
      // Skips separators to the left, then the word before them. In "ab, cd" from position 4, the
      // first loop stops at 2 and the second at 0.
      case EditAction::wordLeft: {
        std::size_t p = position_;
        while (p > 0 && !isAlphanumeric(text_[p - 1])) --p;
        while (p > 0 && isAlphanumeric(text_[p - 1])) --p;
        moveToPosition(p);
        continue;
      }
      // Skips the rest of the word, then the separators after it, ending on the next word or at
      // the end of the entry. In "ab, cd" position 1 goes to 2, then to 4.
      case EditAction::wordRight: {
        std::size_t p = position_;
        while (p < text_.size() && isAlphanumeric(text_[p])) ++p;
        while (p < text_.size() && !isAlphanumeric(text_[p])) ++p;
        moveToPosition(p);
        continue;
      }
      case EditAction::deleteToEnd: erase(position_, text_.size() - position_); continue;
      case EditAction::clear:
        // Reset before erasing, or the cursor would be placed for a position beyond the emptied
        // text.
        position_ = 0;
        erase(0, text_.size());
        continue;
      // Fills up to the next multiple of 8 counted within the entry, not on the screen: position
      // 10 takes 6 spaces to 16, position 16 takes 8. Outside insert mode the spaces overwrite
      // text.
      case EditAction::tab: enter(std::string(8 - position_ % 8, ' ')); continue;
      case EditAction::toggleInsert: insertMode_ = !insertMode_; continue;
      case EditAction::toggleKeyLine: toggleKeyLine(); continue;
      case EditAction::stop: stop();
      case EditAction::ignore: continue;
      case EditAction::refuse: console_.beep(); continue;
    }
  }
}

// Counts cells from column 1 of the entry's first row. With startColumn_ 71, index 9 gives 79,
// which is column 80 of the first row, and index 10 gives 80, which is column 1 of the second.
ScreenPosition LineEditor::cellOf(std::size_t index) const {
  const std::size_t linear = static_cast<std::size_t>(startColumn_ - 1) + index;
  const std::size_t rowIndex = linear / screenColumns;
  const int column = static_cast<int>(linear % screenColumns) + 1;
  if (rowIndex < rows_.size()) return {rows_[rowIndex], column};
  // The cell just past column 80 of the entry's last row: the next row is not yet opened.
  return {rows_.back(), pendingWrap};
}

void LineEditor::moveTo(std::size_t index) {
  const ScreenPosition cell = cellOf(index);
  console_.moveCursor(cell.row, cell.column);
}

// A true result from advanceLine() is taken as a scroll: the stored rows above the key line move
// up by one, so 23 and 24 become 22 and 23. The new row is added after that shift, since the
// cursor already stands on it.
void LineEditor::openNextRow() {
  if (console_.advanceLine()) {
    for (int& row : rows_) {
      if (row < keyLineRow) --row;
    }
  }
  rows_.push_back(state_.cursorRow);
}

// Opens at most one row, so cells past the last opened row must be drawn in ascending order, as
// redrawFrom() does.
void LineEditor::drawCell(std::size_t index, std::uint8_t character) {
  moveTo(index);
  if (state_.cursorColumn == pendingWrap) openNextRow();
  console_.writeCharacter(character);
}

// Redraws the text from `first`, then blanks the cells a shorter text no longer covers. Deleting
// "b" from "abcde" redraws cells 1 to 3 and blanks cell 4. Set position_ beforehand, as the cursor
// goes there last.
void LineEditor::redrawFrom(std::size_t first, std::size_t oldLength) {
  for (std::size_t i = first; i < text_.size(); ++i) drawCell(i, static_cast<std::uint8_t>(text_[i]));
  for (std::size_t i = text_.size(); i < oldLength; ++i) drawCell(i, blankCharacter);
  placeCursor();
}

// The cursor goes to the cell of the entry position; past column 80 it moves on to the next row at
// once, and that cell is drawn.
void LineEditor::placeCursor() {
  moveTo(position_);
  if (state_.cursorColumn != pendingWrap) return;
  openNextRow();
  const auto shown = position_ < text_.size() ? static_cast<std::uint8_t>(text_[position_]) : blankCharacter;
  console_.putCharacter(state_.cursorRow, state_.cursorColumn, shown);
}

// Inserts or overwrites at the position. The characters go in together or not at all: a Tab at
// position 250 would reach 256, so it beeps and changes nothing.
void LineEditor::enter(std::string_view characters) {
  const std::size_t oldLength = text_.size();
  // Overwriting lengthens the entry only where it runs past the end: three characters at position
  // 3 of a five-character text give 6.
  const std::size_t newLength =
      insertMode_ ? oldLength + characters.size() : std::max(oldLength, position_ + characters.size());
  if (newLength > longestEntry) {
    console_.beep();
    return;
  }
  if (insertMode_) {
    text_.insert(position_, characters);
  } else {
    // replace() stops at the end of the text, so overwriting there appends.
    text_.replace(position_, characters.size(), characters);
  }
  const std::size_t first = position_;
  position_ += characters.size();
  redrawFrom(first, oldLength);
}

// Leaves position_ alone; callers first set it to a value that is still within the shortened text.
void LineEditor::erase(std::size_t first, std::size_t count) {
  const std::size_t oldLength = text_.size();
  text_.erase(first, count);
  redrawFrom(first, oldLength);
}

// Does not check the position; callers pass 0 to text_.size().
void LineEditor::moveToPosition(std::size_t position) {
  position_ = position;
  placeCursor();
}

void LineEditor::toggleKeyLine() { console_.setKeyLineShown(!state_.keyLineShown); }

// Ctrl+C or Ctrl+Break: the run ends from inside the entry. Both messages are written in the colours
// in force.
void LineEditor::stop() {
  // From the end of the entry, so that the message does not overwrite text after the cursor.
  moveTo(text_.size());
  ConsoleServices& services = console_.services();
  services.keys.discardKeys();
  console_.writeText("*Break*");
  // Files are closed and the tones cut before the wait for a key, which may last indefinitely.
  services.closeRecordFiles();
  services.tones.silence();
  console_.advanceLine();
  console_.writeText("Hit any key to return to system");
  console_.waitUntil(services.clock.now() + breakPause);
  // Drops keys pressed during the pause, so that a repeated Ctrl+C does not count as the answer.
  services.keys.discardKeys();
  console_.waitKey(CursorShape::underline);
  console_.advanceLine();
  // Leaves by throwing ProgramEnded, so readLine() returns no text to its caller.
  console_.endProgram();
}

}  // namespace orx
