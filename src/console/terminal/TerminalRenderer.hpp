#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/CellGrid.hpp"
#include "console/Colour.hpp"
#include "console/Platform.hpp"

namespace orx {

// How the colours and the blink reach the terminal.
struct RenderStyle {
  bool trueColor = false;  // the VGA palette as 24-bit colours; otherwise the 16 ANSI colours
  bool softBlink = false;  // blinking glyphs drawn and blanked by the program; otherwise SGR 5
  // The terminal fills the cells it erases with the current background colour (terminfo's bce).
  // Without it, erasing gives the terminal's default colours: cells of a colour are written as spaces.
  bool backgroundColourErase = true;
};

// Where a console cell stands on the terminal, 1-based.
struct TerminalPosition {
  int row = 1;
  int column = 1;
  bool operator==(const TerminalPosition&) const = default;
};

// What shows the cursor mark (underline or half block) on a terminal: a blinking underline, or a
// blinking block, since the terminal has no half block. The mark blinks as the PC's cursor does.
std::string_view cursorMarkSequence(CursorShape shape);

// What takes a terminal over for the renderer: autowrap off, cursor hidden.
inline constexpr std::string_view terminalTakeOverSequence = "\x1b[?7l\x1b[?25l";
// What gives it back: colours reset, autowrap on, the user's cursor shape, cursor shown.
inline constexpr std::string_view terminalGiveBackSequence = "\x1b[0m\x1b[?7h\x1b[0 q\x1b[?25h";

// The notice shown instead of the grid while the terminal is smaller than the grid.
inline constexpr std::string_view terminalTooSmallNotice = "Please make the terminal at least 80x25";

// Turns frames (grid, border colour, cursor mark) into the bytes that bring a terminal from what it
// shows to the frame. It keeps what it has sent and sends only what changed: changed cells, colours
// when they change, the cheapest cursor moves, and clears as erases in the background colour where the
// terminal has background-colour erase (as spaces in that colour where it has not). It assumes a
// terminal with autowrap off. Pure: it writes nothing itself.
class TerminalRenderer {
 public:
  explicit TerminalRenderer(RenderStyle style);

  // Appends to `out` what brings the terminal to this frame. `blinkOn` is the soft blink's phase: while
  // false, blinking glyphs show as blanks (unused with terminal blink).
  void render(const CellGrid& grid, int border, CursorView cursor, bool blinkOn, std::string& out);
  // The terminal's size changed, or its content is unknown: the next frame is drawn in full.
  void resize(int rows, int columns);
  void invalidate();

  // False until the first frame, and again after resize() or invalidate().
  bool hasDrawn() const { return drawn_ || noticeShown_; }
  bool gridFits() const { return terminalRows_ >= screenRows && terminalColumns_ >= screenColumns; }
  TerminalPosition terminalPosition(ScreenPosition position) const;
  // Whether the last frame had blinking glyphs (soft blink has something to do).
  bool showsBlinkingGlyphs() const { return hasBlinkingGlyphs_; }

 private:
  // What one cell looks like. A blank shows only its background: its glyph is ' ', foreground 0.
  // A background of terminalDefault is the terminal's own default colours, which no frame asks for.
  static constexpr std::uint8_t terminalDefault = 0xFF;
  struct Look {
    std::uint8_t glyph = ' ';
    std::uint8_t foreground = 0;
    std::uint8_t background = 0;
    bool blink = false;
    bool operator==(const Look&) const = default;
    bool blank() const { return glyph == ' '; }
  };
  // The terminal's current colours; -1 while unknown.
  struct Pen {
    int foreground = -1;
    int background = -1;
    bool blink = false;
  };

  Look lookOf(ScreenCell cell, bool blinkOn) const;
  void drawNotice(std::string& out);
  void resetPen(std::string& out);
  void eraseAll(int background, std::string& out);
  void writeBlanks(int count, std::string& out);
  void advanceCursor(int cells);
  void paintMargins(int border, std::string& out);
  void drawRow(int row, const std::array<Look, screenColumns>& wanted, std::string& out);
  void setPen(const Look& look, std::string& out);
  bool penDraws(const Look& look) const;
  void moveTo(TerminalPosition target, std::string& out);
  void showCursorMark(CursorView cursor, std::string& out);
  void appendColour(int colour, bool background, std::string& out) const;

  RenderStyle style_;
  int terminalRows_ = screenRows;
  int terminalColumns_ = screenColumns;
  int originRow_ = 0;  // the terminal rows and columns before the grid
  int originColumn_ = 0;

  bool drawn_ = false;  // shown_ and shownBorder_ hold what the terminal shows
  bool noticeShown_ = false;
  std::array<Look, screenRows * screenColumns> shown_{};
  int shownBorder_ = -1;
  bool hasBlinkingGlyphs_ = false;

  Pen pen_;
  bool penKnown_ = false;
  TerminalPosition terminalCursor_;
  bool cursorKnown_ = false;
  bool cursorRowKnown_ = false;  // while the column is not known, past the terminal's last column
  CursorShape shownShape_ = CursorShape::hidden;
  bool shapeKnown_ = false;
};

}  // namespace orx
