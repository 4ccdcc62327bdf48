/*
 * Works out the shortest bytes that turn what the terminal shows into the wanted frame. render()
 * reduces each cell to a Look, compares it with shown_ and sends the differences through
 * eraseAll(), paintMargins() and drawRow(), which in turn use moveTo() and setPen(). The members
 * for shown cells, pen, cursor and cursor shape change together with the bytes appended, so the
 * bytes must reach the terminal whole and in order. After anything else has written to the
 * terminal, invalidate() has to come before the next frame.
 */
#include "console/terminal/TerminalRenderer.hpp"

#include <algorithm>

#include "console/posix/Cp437.hpp"

namespace orx {

namespace {

// Bounds the work of moveTo() when it considers rewriting. Rewriting wins only up to three cells
// of one byte each, since a relative move over 2 to 9 cells takes four bytes.
constexpr int longestRewrittenGap = 8;

void appendSequence(std::string& out, int number, char final) {
  out += "\x1b[";
  out += std::to_string(number);
  out += final;
}

// Leaves out a column of 1, which is the default: row 5, column 1 becomes "\x1b[5H".
std::string cursorPositionSequence(TerminalPosition target) {
  if (target.row == 1 && target.column == 1) return "\x1b[H";
  std::string sequence = "\x1b[";
  sequence += std::to_string(target.row);
  if (target.column != 1) {
    sequence += ';';
    sequence += std::to_string(target.column);
  }
  sequence += 'H';
  return sequence;
}

// A relative move of `distance` cells: the short form without a count for one cell.
std::string relativeMove(int distance, char final) {
  std::string sequence = "\x1b[";
  if (distance != 1) sequence += std::to_string(distance);
  sequence += final;
  return sequence;
}

int decimalDigits(int number) { return static_cast<int>(std::to_string(number).size()); }

}  // namespace

// Every shape but the underline gets the block, even hidden, so showCursorMark() deals with hidden
// before it calls this.
std::string_view cursorMarkSequence(CursorShape shape) {
  return shape == CursorShape::underline ? "\x1b[3 q" : "\x1b[1 q";
}

TerminalRenderer::TerminalRenderer(RenderStyle style) : style_(style) {}

// Centres the grid, with an odd spare row or column going below or to the right: 30 rows by 100
// columns around an 80x25 grid give origins 2 and 10, with three rows left below. A terminal that
// is too small gets origin 0 instead of a negative one.
void TerminalRenderer::resize(int rows, int columns) {
  terminalRows_ = rows;
  terminalColumns_ = columns;
  originRow_ = std::max(0, (rows - screenRows) / 2);
  originColumn_ = std::max(0, (columns - screenColumns) / 2);
  invalidate();
}

// shown_ and shownBorder_ keep their stale values. They are not compared again before the erase
// that a false drawn_ brings about has refilled them.
void TerminalRenderer::invalidate() {
  drawn_ = false;
  noticeShown_ = false;
  penKnown_ = false;
  cursorKnown_ = false;
  cursorRowKnown_ = false;
  shapeKnown_ = false;
}

TerminalPosition TerminalRenderer::terminalPosition(ScreenPosition position) const {
  return {originRow_ + std::clamp(position.row, 1, screenRows),
          originColumn_ + std::clamp(position.column, 1, screenColumns)};
}

// Bit 7 of the attribute is blink, bits 4 to 6 are the background and bits 0 to 3 the foreground:
// 0x9E is a blinking 14 on 1.
TerminalRenderer::Look TerminalRenderer::lookOf(ScreenCell cell, bool blinkOn) const {
  const bool blinking = (cell.attribute & 0x80) != 0;
  Look look;
  look.background = static_cast<std::uint8_t>((cell.attribute >> 4) & 0x07);
  // Blanks keep the default glyph, foreground and blink, so that two blanks on the same background
  // compare equal whatever their attributes say, and none is sent again for a difference nobody
  // can see.
  if (isBlankGlyph(cell.character) || (style_.softBlink && blinking && !blinkOn)) return look;
  look.glyph = cell.character;
  look.foreground = static_cast<std::uint8_t>(cell.attribute & 0x0F);
  look.blink = blinking && !style_.softBlink;
  return look;
}

void TerminalRenderer::render(const CellGrid& grid, int border, CursorView cursor, bool blinkOn,
                              std::string& out) {
  if (!gridFits()) {
    drawNotice(out);
    return;
  }
  std::array<Look, screenRows * screenColumns> wanted;
  hasBlinkingGlyphs_ = false;
  std::array<int, 8> blankBackgrounds{};
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    const ScreenCell cell = grid.cells()[i];
    wanted[i] = lookOf(cell, blinkOn);
    // Taken from the cell and not from its Look: in the off phase a blinking glyph looks blank,
    // and drawBlinkPhase() would then find nothing to draw and never bring it back.
    if ((cell.attribute & 0x80) != 0 && !isBlankGlyph(cell.character)) hasBlinkingGlyphs_ = true;
    if (wanted[i].blank()) ++blankBackgrounds[wanted[i].background];
  }
  const bool hasMargins = terminalRows_ > screenRows || terminalColumns_ > screenColumns;
  const bool uniform = std::all_of(wanted.begin(), wanted.end(), [&](const Look& look) { return look == wanted[0]; });
  if (!drawn_) {
    // Start from an erase in the colour most of the frame needs: the margin's, or the commonest blank's
    // (without background-colour erase, an erase in the default colours, and every cell written).
    const auto commonest = std::max_element(blankBackgrounds.begin(), blankBackgrounds.end());
    // With 1500 blanks on colour 1 and 300 on colour 0, erasing in colour 1 leaves only the 300
    // and the glyphs to draw. Where there are margins, erasing in the border colour paints them
    // too.
    eraseAll(hasMargins ? border : static_cast<int>(commonest - blankBackgrounds.begin()), out);
    drawn_ = true;
  } else if (style_.backgroundColourErase && uniform && wanted[0].blank() && wanted != shown_ &&
             (!hasMargins || border == wanted[0].background)) {
    // One erase replaces a clear per row. It colours the margins as well, hence the condition on
    // the border. The comparison with shown_ keeps an unchanged blank screen from being erased on
    // each frame.
    eraseAll(wanted[0].background, out);
  }
  // After an erase in default colours shownBorder_ is -1, so the margins are painted here.
  if (hasMargins && shownBorder_ != border) paintMargins(border, out);
  for (int row = 1; row <= screenRows; ++row) {
    std::array<Look, screenColumns> rowLooks;
    std::copy_n(wanted.begin() + (row - 1) * screenColumns, screenColumns, rowLooks.begin());
    drawRow(row, rowLooks, out);
  }
  // Comes last, because drawing the cells moves the terminal's cursor.
  showCursorMark(cursor, out);
}

void TerminalRenderer::drawNotice(std::string& out) {
  if (noticeShown_) return;
  // Forgetting the pen forces resetPen() to send its reset.
  penKnown_ = false;
  resetPen(out);
  out += "\x1b[?25l\x1b[H\x1b[2J";
  // Cut to the terminal's width, as the text would not wrap with autowrap off.
  out += terminalTooSmallNotice.substr(0, static_cast<std::size_t>(std::max(0, terminalColumns_)));
  cursorKnown_ = false;
  cursorRowKnown_ = false;
  shownShape_ = CursorShape::hidden;
  shapeKnown_ = true;
  // Holds until resize() or invalidate(), so later frames add nothing while the terminal stays too
  // small. Clearing drawn_ makes the next grid start from an erase.
  noticeShown_ = true;
  drawn_ = false;
}

// The terminal's default colours, SGR 0.
void TerminalRenderer::resetPen(std::string& out) {
  // While penKnown_ is set, -1 means the terminal's default colour. It equals no Look's colour, so
  // the next setPen() sends the colours it needs.
  if (penKnown_ && pen_.foreground < 0 && pen_.background < 0 && !pen_.blink) return;
  out += "\x1b[0m";
  pen_ = Pen{};
  penKnown_ = true;
}

void TerminalRenderer::eraseAll(int background, std::string& out) {
  Look blank;
  if (style_.backgroundColourErase) {
    blank.background = static_cast<std::uint8_t>(background);
    setPen(blank, out);
    shownBorder_ = background;
  } else {
    // lookOf() gives backgrounds 0 to 7, so this value matches no wanted cell and drawRow() writes
    // them all, black blanks included.
    blank.background = terminalDefault;
    resetPen(out);
    shownBorder_ = -1;
  }
  out += "\x1b[2J";
  shown_.fill(blank);
}

// Blanks in the pen's background from the cursor on, for a terminal that erases in its default colours.
void TerminalRenderer::writeBlanks(int count, std::string& out) {
  out.append(static_cast<std::size_t>(count), ' ');
  advanceCursor(count);
}

// Autowrap is off: past the terminal's last column the cursor stays in its row, at a column that
// terminals do not agree on.
void TerminalRenderer::advanceCursor(int cells) {
  terminalCursor_.column += cells;
  // On 80 columns, a glyph written in column 80 makes the count 81. The column is given up, but
  // moveTo() can still use the row.
  if (cursorKnown_ && terminalCursor_.column > terminalColumns_) {
    cursorKnown_ = false;
    cursorRowKnown_ = true;
  }
}

// Leaves the grid's cells alone, so shown_ stays true. On 30 rows by 100 columns it fills rows 1-2
// and 28-30 whole, and columns 1-10 and 91-100 of the rows between.
void TerminalRenderer::paintMargins(int border, std::string& out) {
  Look margin;
  margin.background = static_cast<std::uint8_t>(border);
  setPen(margin, out);
  // The cells from `first` to `last` of a row, by an erase that reaches them or as blanks.
  const auto clear = [&](int row, int first, int last, std::string_view erase) {
    if (style_.backgroundColourErase) {
      // "\x1b[1K" erases from the row's start up to and including the cursor, so the cursor must
      // stand on the last cell; the other erases start from the first.
      moveTo({row, erase == "\x1b[1K" ? last : first}, out);
      out += erase;
    } else {
      moveTo({row, first}, out);
      writeBlanks(last - first + 1, out);
    }
  };
  for (int row = 1; row <= terminalRows_; ++row) {
    if (row <= originRow_ || row > originRow_ + screenRows) {
      clear(row, 1, terminalColumns_, "\x1b[2K");
      continue;
    }
    if (originColumn_ > 0) clear(row, 1, originColumn_, "\x1b[1K");
    if (originColumn_ + screenColumns < terminalColumns_) {
      clear(row, originColumn_ + screenColumns + 1, terminalColumns_, "\x1b[K");
    }
  }
  shownBorder_ = border;
}

void TerminalRenderer::drawRow(int row, const std::array<Look, screenColumns>& wanted, std::string& out) {
  Look* shownRow = &shown_[static_cast<std::size_t>((row - 1) * screenColumns)];
  const bool rowEndsTerminal = originColumn_ + screenColumns == terminalColumns_;
  for (int column = 1; column <= screenColumns; ++column) {
    const Look& look = wanted[column - 1];
    if (shownRow[column - 1] == look) continue;
    if (look.blank() && style_.backgroundColourErase) {
      // A run of blanks in one colour is erased rather than written, when that is shorter.
      int runEnd = column;
      // The run may go on over cells that are already right; only the part up to the last changed
      // cell needs clearing.
      int lastChanged = column;
      while (runEnd < screenColumns && wanted[runEnd] == look) {
        ++runEnd;
        if (!(shownRow[runEnd - 1] == look)) lastChanged = runEnd;
      }
      const int changedLength = lastChanged - column + 1;
      // Erasing to the row's end is allowed only where the grid ends at the terminal's edge;
      // elsewhere it would clear the right margin in the cell's colour.
      const bool eraseToRowEnd = runEnd == screenColumns && rowEndsTerminal && changedLength > 3;
      // "\x1b[5X" takes four bytes against five spaces, so it pays from five cells on; "\x1b[K"
      // takes three and pays from four.
      if (eraseToRowEnd || changedLength > 3 + decimalDigits(changedLength)) {
        moveTo({originRow_ + row, originColumn_ + column}, out);
        setPen(look, out);
        if (eraseToRowEnd) {
          out += "\x1b[K";
          lastChanged = screenColumns;
        } else {
          appendSequence(out, changedLength, 'X');
        }
        // An erase leaves the cursor where it is, so only shown_ is updated, without
        // advanceCursor().
        std::fill(shownRow + column - 1, shownRow + lastChanged, look);
        column = lastChanged;
        continue;
      }
    }
    moveTo({originRow_ + row, originColumn_ + column}, out);
    setPen(look, out);
    out += cp437DisplayUtf8(look.glyph);
    shownRow[column - 1] = look;
    advanceCursor(1);
  }
}

// A blank shows no foreground and no blink, so any pen with the right background draws it.
bool TerminalRenderer::penDraws(const Look& look) const {
  if (!penKnown_ || pen_.background != look.background) return false;
  return look.blank() || (pen_.foreground == look.foreground && pen_.blink == look.blink);
}

void TerminalRenderer::setPen(const Look& look, std::string& out) {
  if (penDraws(look)) return;
  std::string parameters;
  if (!penKnown_) {
    // A leading 0 gives an unknown pen a definite start; the -1 colours then make the needed ones
    // follow in the same sequence.
    parameters = "0";
    pen_ = Pen{};
    penKnown_ = true;
  }
  const auto add = [&](const std::string& parameter) {
    if (!parameters.empty()) parameters += ';';
    parameters += parameter;
  };
  if (!look.blank()) {
    if (pen_.foreground != look.foreground) {
      std::string colour;
      appendColour(look.foreground, false, colour);
      add(colour);
      pen_.foreground = look.foreground;
    }
    if (pen_.blink != look.blink) {
      add(look.blink ? "5" : "25");
      pen_.blink = look.blink;
    }
  }
  if (pen_.background != look.background) {
    std::string colour;
    appendColour(look.background, true, colour);
    add(colour);
    pen_.background = look.background;
  }
  // The list is never empty here, which would mean a reset: penDraws() has just found the pen
  // unknown or something to change.
  out += "\x1b[" + parameters + "m";
}

void TerminalRenderer::appendColour(int colour, bool background, std::string& out) const {
  if (style_.trueColor) {
    const Rgb rgb = vgaPalette[static_cast<std::size_t>(colour & 15)];
    out += background ? "48;2;" : "38;2;";
    out += std::to_string(rgb.red) + ';' + std::to_string(rgb.green) + ';' + std::to_string(rgb.blue);
    return;
  }
  const int ansi = pcToAnsiColour(colour);
  // ANSI colour 11 gives 93 as foreground and 103 as background; colour 3 gives 33 and 43.
  const int base = ansi >= 8 ? (background ? 100 - 8 : 90 - 8) : (background ? 40 : 30);
  out += std::to_string(base + ansi);
}

// The absolute position works from any state, and a candidate replaces it only when strictly
// shorter. From row 5, column 10 to column 12 it takes seven bytes, "\x1b[12G" five, "\x1b[2C"
// four, and rewriting two plain glyphs two.
void TerminalRenderer::moveTo(TerminalPosition target, std::string& out) {
  if (cursorKnown_ && terminalCursor_ == target) return;
  std::string best = cursorPositionSequence(target);
  const auto consider = [&best](std::string candidate) {
    if (candidate.size() < best.size()) best = std::move(candidate);
  };
  if (cursorKnown_) {
    const TerminalPosition from = terminalCursor_;
    if (target.row == from.row) {
      if (target.column == 1) consider("\r");
      consider("\x1b[" + std::to_string(target.column) + "G");
      if (target.column > from.column) {
        consider(relativeMove(target.column - from.column, 'C'));
        // Writing the cells in between again, as they are, can be shorter than a move.
        const int gridRow = from.row - originRow_;
        const int firstGridColumn = from.column - originColumn_;
        const int gap = target.column - from.column;
        // Every cell passed over must lie in the grid, since shown_ knows nothing of the margins.
        if (gap <= longestRewrittenGap && gridRow >= 1 && gridRow <= screenRows && firstGridColumn >= 1 &&
            firstGridColumn + gap - 1 <= screenColumns) {
          std::string rewrite;
          bool drawable = true;
          for (int i = 0; i < gap && drawable; ++i) {
            const Look& look = shown_[static_cast<std::size_t>((gridRow - 1) * screenColumns + firstGridColumn - 1 + i)];
            // The pen must already fit each cell, as the rewrite sends no colours.
            drawable = penDraws(look);
            rewrite += cp437DisplayUtf8(look.glyph);
          }
          if (drawable) consider(rewrite);
        }
      } else {
        consider(target.column + 1 == from.column ? std::string("\b") : relativeMove(from.column - target.column, 'D'));
      }
    } else if (target.row == from.row + 1 && (target.column == from.column || target.column == 1)) {
      // "\n" must keep the column, so the terminal driver may not turn it into "\r\n". It cannot
      // scroll, because the target row lies below.
      consider(target.column == from.column ? "\n" : "\r\n");
    } else if (target.column == from.column) {
      consider(target.row > from.row ? relativeMove(target.row - from.row, 'B') : relativeMove(from.row - target.row, 'A'));
    }
  } else if (cursorRowKnown_) {
    // Only moves that do not depend on the current column are usable here.
    if (target.row == terminalCursor_.row) {
      consider(target.column == 1 ? "\r" : "\x1b[" + std::to_string(target.column) + "G");
    } else if (target.row == terminalCursor_.row + 1 && target.column == 1) {
      consider("\r\n");
    }
  }
  out += best;
  terminalCursor_ = target;
  cursorKnown_ = true;
  cursorRowKnown_ = false;
}

void TerminalRenderer::showCursorMark(CursorView cursor, std::string& out) {
  if (cursor.shape == CursorShape::hidden) {
    if (!shapeKnown_ || shownShape_ != CursorShape::hidden) out += "\x1b[?25l";
  } else {
    moveTo(terminalPosition(cursor.position), out);
    if (!shapeKnown_ || shownShape_ != cursor.shape) {
      out += cursorMarkSequence(cursor.shape);
      // Going from underline to block needs only the new shape, as the cursor is already visible.
      if (!shapeKnown_ || shownShape_ == CursorShape::hidden) out += "\x1b[?25h";
    }
  }
  shownShape_ = cursor.shape;
  shapeKnown_ = true;
}

}  // namespace orx
