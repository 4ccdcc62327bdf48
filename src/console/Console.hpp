#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "console/CellGrid.hpp"
#include "console/ConsoleFailure.hpp"
#include "console/Platform.hpp"

namespace orx {

// What the console works with: the display, the keyboard, the clock, the speaker, the date and the
// command interpreter. `loadScreenImage` reads a screen image file by name into the grid (from the
// current directory in the program). `closeRecordFiles` is run when the program ends, to close a
// record file that a failed read left open.
struct ConsoleServices {
  Display& display;
  KeySource& keys;
  Clock& clock;
  TonePlayer& tones;
  DateSource& date;
  CommandRunner& commands;
  std::function<void(CellGrid&, std::string_view fileName)> loadScreenImage;
  std::function<void()> closeRecordFiles = [] {};
  // What acts beside the flow at its safe points; none when nothing does.
  SafePointHook* besideTheFlow = nullptr;
};

// The console's state. cursorColumn 81 is pendingWrap: the row is full and the next character goes to
// column 1 of the next row.
struct ConsoleState {
  int cursorRow = 1;
  int cursorColumn = 1;
  int foreground = 7;
  int background = 0;
  int border = 0;
  std::uint8_t currentAttribute = 0x07;
  bool keyLineShown = false;
};

inline constexpr int pendingWrap = 81;
// Row 25 holds the key line and never scrolls.
inline constexpr int keyLineRow = 25;
inline constexpr std::uint8_t blankCharacter = ' ';

// The colour text console: the cell grid with its cursor and colours, the line editor, key polling,
// the bell and the tone speaker, the date, the command interpreter and the end of the program. A
// failed operation throws (ConsoleFailure, ScreenImageFailure) and changes nothing it had not done.
class Console {
 public:
  explicit Console(ConsoleServices services);

  // Screen output.
  void clearScreen();
  void locate(int row, int column);
  void setColors(int foreground, int background, int border);
  void setForeground(int foreground);
  void printLine(std::string_view text);
  void hideKeyLine();
  void loadScreenImage(std::string_view fileName);

  // Keyboard, speaker, clock and commands.
  std::string readLine(std::string_view prompt, bool staysOnLine);
  std::string pollKey();
  // Takes a key if one is waiting, without letting anything act beside the flow (for a pause that
  // any key ends, whose passes are the safe points).
  bool takeWaitingKey();
  void beep();
  void sound(int frequency, double durationTicks);
  std::string currentDate();
  // Runs the command line; returns its exit status.
  int runCommand(std::string_view commandLine);
  // Ends the program: closes a record file left open, silences the speaker, hides the key line,
  // brings the display up to date and throws ProgramEnded.
  [[noreturn]] void endProgram();

  // One pass of the flow's pauses: brings the display up to date, lets what acts beside the flow act,
  // then waits on the clock until the deadline. False when the pause is to end now (no wait then).
  bool waitUntil(Nanoseconds deadline);
  Nanoseconds now();
  // How long the run has stood held so far, for pauses that keep their own deadlines.
  Nanoseconds timeHeld() const { return timeHeld_; }
  // Waits for the next key with the cursor in this shape, the display up to date.
  Key waitKey(CursorShape shape);

  const CellGrid& grid() const { return grid_; }
  const ConsoleState& state() const { return state_; }

  // What line entry is made of. The character rule: a character at the cursor in the current
  // attribute, after the line advance in pendingWrap.
  void writeCharacter(std::uint8_t character);
  void writeText(std::string_view text);
  // The line advance; true when it scrolled the text area.
  bool advanceLine();
  // Moves the cursor without the checks of locate: column 81 is pendingWrap.
  void moveCursor(int row, int column);
  // A character in the current attribute at a cell, the cursor left where it is.
  void putCharacter(int row, int column, std::uint8_t character);
  void setKeyLineShown(bool shown);
  void updateDisplay(CursorShape shape = CursorShape::hidden);
  ConsoleServices& services() { return services_; }

 private:
  void scrollTextArea();
  void drawKeyLine();
  void blankRow(int row, std::uint8_t attribute);
  // One byte of printLine: a control byte's action, or the character rule.
  void writeByte(std::uint8_t byte);
  void moveCursorByControl(std::uint8_t byte);
  static void checkForeground(int foreground);
  static void checkBackgroundOrBorder(int colour);
  void recomputeAttribute();
  // Brings the display up to date and lets what acts beside the flow act (and hold the run).
  SafePointAnswer atSafePoint(SafePoint where, CursorShape shape = CursorShape::hidden);

  ConsoleServices services_;
  CellGrid grid_;
  ConsoleState state_;
  Nanoseconds timeHeld_{0};
};

}  // namespace orx
