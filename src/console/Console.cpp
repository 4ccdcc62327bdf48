/*
 * Keeps a 25 x 80 text screen in memory and drives display, keyboard, speaker, clock and command
 * interpreter through the services handed in. Output changes only the grid and the cursor state; a
 * separate display update sends them out, so nothing printed shows until a key wait, key poll,
 * tone, pause, command or program end asks for one. Printed text goes byte by byte, control bytes
 * to their actions and the rest through the one character rule that handles wrapping. Safe points
 * refresh the display and let an optional hook act or hold the run before the flow goes on.
 */
#include "console/Console.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>


namespace orx {

namespace {

constexpr int lastTextRow = 24;
constexpr std::uint8_t whiteOnBlack = 0x07;

// Counted in bytes; a longer line is refused, not cut.
constexpr int longestCommandLine = 124;
// Bounds three values in sound: the rounded ticks, where more is an error, and the units and tone
// periods, where more is capped.
constexpr int longestToneLength = 65535;
constexpr int lowestTone = 37;
constexpr int highestTone = 32767;
// A duration of d ticks gives m = d * 22 units, and the tone lasts m + m / 2 tone periods: 33 a tick.
constexpr double toneUnitsPerTick = 22.0;

[[noreturn]] void illegalFunctionCall() { throw ConsoleFailure(ConsoleFailure::Kind::illegalFunctionCall); }

}  // namespace

// The display, keys, clock, tones, date and command services are held by reference, so they must
// outlive the console.
Console::Console(ConsoleServices services) : services_(std::move(services)) {}

// --- Screen output -------------------------------------------------------------------------------

void Console::clearScreen() {
  for (int row = 1; row <= lastTextRow; ++row) blankRow(row, state_.currentAttribute);
  if (state_.keyLineShown) {
    drawKeyLine();
  } else {
    blankRow(keyLineRow, state_.currentAttribute);
  }
  state_.cursorRow = 1;
  state_.cursorColumn = 1;
}

void Console::locate(int row, int column) {
  // Row 25 can be addressed only while the key line is hidden. Both checks come before the
  // assignments, so a refused call leaves the cursor where it was.
  if (row < 1 || row > screenRows || (row == keyLineRow && state_.keyLineShown)) illegalFunctionCall();
  if (column < 1 || column > screenColumns) illegalFunctionCall();
  state_.cursorRow = row;
  state_.cursorColumn = column;
}

void Console::checkForeground(int foreground) {
  if (foreground < 0 || foreground > 31) illegalFunctionCall();
}

void Console::checkBackgroundOrBorder(int colour) {
  if (colour < 0 || colour > 15) illegalFunctionCall();
}

void Console::setColors(int foreground, int background, int border) {
  // All three numbers are checked before any is stored: a bad border leaves the foreground and
  // background as they were.
  checkForeground(foreground);
  checkBackgroundOrBorder(background);
  checkBackgroundOrBorder(border);
  state_.foreground = foreground;
  state_.background = background;
  state_.border = border;
  recomputeAttribute();
}

void Console::setForeground(int foreground) {
  checkForeground(foreground);
  state_.foreground = foreground;
  recomputeAttribute();
}

// Must follow each change of foreground or background, since cells are written with the cached
// attribute. Foreground 20 on background 1 gives 0x80 + 16 + 4 = 0x94, blinking red on blue;
// background 9 folds to 1, which keeps it out of the blink bit.
void Console::recomputeAttribute() {
  const int blinkBit = state_.foreground >= 16 ? 0x80 : 0;
  state_.currentAttribute =
      static_cast<std::uint8_t>(blinkBit + (state_.background % 8) * 16 + state_.foreground % 16);
}

void Console::printLine(std::string_view text) {
  // A text that does not fit in the rest of the row starts on the next one, unless it already
  // starts at the left edge; longer texts then simply wrap.
  const auto freeCells = static_cast<std::size_t>(pendingWrap - state_.cursorColumn);
  // At column 72 nine cells are free: nine characters stay on the row, ten move to the next. A
  // text that ends in column 80 leaves the wrap pending, so the closing line advance moves down
  // one row, not two.
  if (text.size() > freeCells && state_.cursorColumn != 1) advanceLine();
  for (char byte : text) writeByte(static_cast<std::uint8_t>(byte));
  advanceLine();
}

void Console::hideKeyLine() {
  // Without this test a call with the key line already hidden would blank whatever was printed on
  // row 25.
  if (state_.keyLineShown) setKeyLineShown(false);
}

void Console::loadScreenImage(std::string_view fileName) {
  services_.loadScreenImage(grid_, fileName);
}

void Console::writeCharacter(std::uint8_t character) {
  // The wrap waits for the next character, so filling column 80 of row 24 does not scroll the
  // screen by itself.
  if (state_.cursorColumn == pendingWrap) advanceLine();
  grid_.at(state_.cursorRow, state_.cursorColumn) = ScreenCell{character, state_.currentAttribute};
  ++state_.cursorColumn;
}

void Console::moveCursor(int row, int column) {
  state_.cursorRow = row;
  state_.cursorColumn = column;
}

// Row and column are not checked here; callers must keep them within 1-25 and 1-80, and column 81
// is not a cell.
void Console::putCharacter(int row, int column, std::uint8_t character) {
  grid_.at(row, column) = ScreenCell{character, state_.currentAttribute};
}

void Console::setKeyLineShown(bool shown) {
  state_.keyLineShown = shown;
  if (shown) {
    drawKeyLine();
  } else {
    blankRow(keyLineRow, state_.currentAttribute);
  }
}

void Console::writeText(std::string_view text) {
  for (char byte : text) writeCharacter(static_cast<std::uint8_t>(byte));
}

// A caller that remembers a row must count it one lower when this returns true, as its text has
// moved up.
bool Console::advanceLine() {
  state_.cursorColumn = 1;
  if (state_.cursorRow < lastTextRow) {
    ++state_.cursorRow;
    return false;
  }
  // Row 24 scrolls and stays; a line end on row 25 scrolls the text area and comes up to row 24.
  scrollTextArea();
  state_.cursorRow = lastTextRow;
  return true;
}

void Console::scrollTextArea() {
  auto& cells = grid_.cells();
  // Rows 2-24 move onto rows 1-23. The ranges overlap, hence memmove; row 25 is outside both and
  // keeps its content.
  std::memmove(&cells[0], &cells[screenColumns], sizeof(ScreenCell) * screenColumns * (lastTextRow - 1));
  blankRow(lastTextRow, state_.currentAttribute);
}

void Console::blankRow(int row, std::uint8_t attribute) {
  std::fill_n(&grid_.at(row, 1), screenColumns, ScreenCell{blankCharacter, attribute});
}

void Console::drawKeyLine() {
  // Ten function-key slots of eight cells: the key's number and blank labels (no key has one).
  blankRow(keyLineRow, state_.currentAttribute);
  for (int key = 1; key <= 9; ++key) {
    grid_.at(keyLineRow, 8 * (key - 1) + 1).character = static_cast<std::uint8_t>('0' + key);
  }
  grid_.at(keyLineRow, 73).character = '1';
  grid_.at(keyLineRow, 74).character = '0';
}

void Console::writeByte(std::uint8_t byte) {
  switch (byte) {
    case 7:
      beep();
      return;
    case 9:
      // Writes at least one blank, then goes on to the next stop at column 1, 9, 17 and so on.
      // From column 80 one blank leads to column 81, which also ends the loop, so the wrap stays
      // pending.
      do {
        writeCharacter(blankCharacter);
      } while ((state_.cursorColumn - 1) % 8 != 0);
      return;
    case 10:
    case 13:
      advanceLine();
      return;
    case 11:
      state_.cursorRow = 1;
      state_.cursorColumn = 1;
      return;
    case 12:
      clearScreen();
      return;
    case 28:
    case 29:
    case 30:
    case 31:
      moveCursorByControl(byte);
      return;
    default:
      writeCharacter(byte);
  }
}

void Console::moveCursorByControl(std::uint8_t byte) {
  int& row = state_.cursorRow;
  int& column = state_.cursorColumn;
  // In pendingWrap the cursor stands on column 80 for these moves.
  if (column == pendingWrap) column = screenColumns;
  switch (byte) {
    case 28:  // right
      if (column < screenColumns) {
        ++column;
      } else if (row < lastTextRow) {
        ++row;
        column = 1;
      }
      return;
    case 29:  // left
      if (column > 1) {
        --column;
      } else if (row > 1 && row < keyLineRow) {
        --row;
        column = screenColumns;
      }
      return;
    case 30:  // up
      if (row > 1 && row < keyLineRow) --row;
      return;
    case 31:  // down
      if (row < lastTextRow) ++row;
      return;
  }
}

void Console::updateDisplay(CursorShape shape) {
  // A pending wrap has no cell of its own, so the cursor is shown on column 80.
  const ScreenPosition position{state_.cursorRow, std::min(state_.cursorColumn, screenColumns)};
  services_.display.update(grid_, state_.border, CursorView{position, shape});
}

// --- Keys ----------------------------------------------------------------------------------------

SafePointAnswer Console::atSafePoint(SafePoint where, CursorShape shape) {
  updateDisplay(shape);
  SafePointHook* hook = services_.besideTheFlow;
  if (hook == nullptr) return SafePointAnswer::goOn;
  SafePointAnswer answer = hook->reached(where);
  if (answer == SafePointAnswer::hold) {
    const Nanoseconds heldFrom = services_.clock.now();
    do {
      // While held, the hook is asked again after each interval, and the display is refreshed so
      // its changes show. The time spent adds to timeHeld_, by which pauses can shift their
      // deadlines.
      updateDisplay(shape);
      services_.clock.sleepUntil(services_.clock.now() + hook->interval());
      answer = hook->reached(where);
    } while (answer == SafePointAnswer::hold);
    timeHeld_ += services_.clock.now() - heldFrom;
  }
  // What was done beside the flow (a blank display, typed keys) shows at once.
  updateDisplay(shape);
  return answer;
}

Key Console::waitKey(CursorShape shape) {
  SafePointHook* hook = services_.besideTheFlow;
  if (hook == nullptr) {
    updateDisplay(shape);
    return services_.keys.waitKey();
  }
  for (;;) {
    atSafePoint(SafePoint::keyWait, shape);
    // Waiting in slices of the hook's interval gives the hook a turn even when no key comes;
    // without a hook the wait simply blocks.
    if (const std::optional<Key> key = services_.keys.waitKeyFor(hook->interval())) return *key;
  }
}

std::string Console::pollKey() {
  atSafePoint(SafePoint::keyWait);
  // Every Ctrl+Break is taken and dropped; a key waiting behind them is still returned.
  for (;;) {
    const std::optional<Key> key = services_.keys.pollKey();
    if (!key) return "";
    switch (key->type) {
      case Key::Type::ctrlBreak:
        continue;
      case Key::Type::character:
        // Code 255 comes back as two bytes, a zero first, in the same form as an extended key. No
        // key gives an empty string.
        if (key->code == 255) return std::string{'\0', '\xff'};
        return std::string(1, static_cast<char>(key->code));
      case Key::Type::extended:
        return std::string{'\0', static_cast<char>(key->code)};
    }
  }
}

// The key is used up and its kind does not matter: Ctrl+Break counts here, though pollKey drops
// it.
bool Console::takeWaitingKey() { return services_.keys.pollKey().has_value(); }

// --- Speaker, clock and commands -----------------------------------------------------------------

void Console::beep() {
  atSafePoint(SafePoint::toneWait);
  services_.tones.waitForSilence();
  services_.display.bell();
}

void Console::sound(int frequency, double durationTicks) {
  if (!(durationTicks >= 0)) illegalFunctionCall();  // negative, or not a number
  if (durationTicks == 0) {
    services_.tones.silence();
    return;
  }
  if (std::round(durationTicks) > longestToneLength) illegalFunctionCall();
  // Two ticks give 44 units and 44 + 22 = 66 periods. From 1986 ticks up the periods reach the
  // cap, so longer tones all last the same.
  const double units = std::min(std::round(durationTicks * toneUnitsPerTick), double{longestToneLength});
  const auto m = static_cast<std::uint32_t>(units);
  // A duration too short for one unit, such as 0.02 ticks (0.44 units), plays nothing and leaves
  // queued tones alone.
  if (m == 0) return;

  atSafePoint(SafePoint::toneWait);
  services_.tones.waitForRoom();
  // The frequency is checked only once the tone is due to be queued.
  if (frequency != 0 && (frequency < lowestTone || frequency > highestTone)) illegalFunctionCall();
  const std::uint32_t periods = std::min<std::uint32_t>(m + m / 2, longestToneLength);
  services_.tones.enqueue(Tone{frequency, periods});
}

std::string Console::currentDate() {
  const CalendarDate date = services_.date.today();
  char text[32];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", date.month, date.day, date.year);
  return text;
}

int Console::runCommand(std::string_view commandLine) {
  if (commandLine.size() > longestCommandLine) illegalFunctionCall();
  services_.tones.silence();
  updateDisplay(CursorShape::underline);
  const ScreenPosition cursor{state_.cursorRow, std::min(state_.cursorColumn, screenColumns)};
  const ScreenPosition left = services_.commands.run(std::string(commandLine), cursor);
  // The cursor is taken over from where the command left it, kept on the grid.
  state_.cursorRow = std::clamp(left.row, 1, screenRows);
  state_.cursorColumn = std::clamp(left.column, 1, screenColumns);
  // The key line row is no place to go on printing, so a command that ends there scrolls the text
  // area and leaves the cursor at the start of row 24.
  if (state_.cursorRow == keyLineRow) advanceLine();
  return services_.commands.lastExitStatus();
}

void Console::endProgram() {
  services_.closeRecordFiles();
  services_.tones.silence();
  if (state_.keyLineShown) {
    // Set directly rather than through setKeyLineShown, which would blank the row in the current
    // colours instead of white on black.
    state_.keyLineShown = false;
    blankRow(keyLineRow, whiteOnBlack);
  }
  updateDisplay();
  throw ProgramEnded{};
}

bool Console::waitUntil(Nanoseconds deadline) {
  // The deadline is not moved by a hold at this safe point; if it has passed meanwhile, the caller
  // has to allow for timeHeld.
  if (atSafePoint(SafePoint::pausePass) == SafePointAnswer::endPause) return false;
  services_.clock.sleepUntil(deadline);
  return true;
}

Nanoseconds Console::now() { return services_.clock.now(); }

}  // namespace orx
