/*
 * Feeds terminal output to an emulator and compares the screen it yields with a console grid, cell
 * by cell. Bytes go through unchanged or, for a terminal without background-colour erase, through
 * a filter that surrounds erases with colour changes. That filter keeps the unfinished sequence
 * and the current background between calls, so output may be split anywhere. Rows and columns
 * count from 1 here, and cellAt converts them to libvterm's count from 0.
 */
#include "support/EmulatedTerminal.hpp"

#include <vterm.h>

#include <algorithm>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "console/posix/Cp437.hpp"

namespace orx::testing {

namespace {

// In true colour the cell must hold the exact palette RGB, otherwise the matching ANSI index. The
// kind of colour is tested before its value, because VTermColor is a union.
bool colourIs(VTermColor colour, int pcColour, RenderStyle style) {
  if (style.trueColor) {
    const Rgb expected = vgaPalette[static_cast<std::size_t>(pcColour & 15)];
    return VTERM_COLOR_IS_RGB(&colour) && colour.rgb.red == expected.red && colour.rgb.green == expected.green &&
           colour.rgb.blue == expected.blue;
  }
  return VTERM_COLOR_IS_INDEXED(&colour) && colour.indexed.idx == pcToAnsiColour(pcColour);
}

VTermScreenCell cellAt(VTermScreen* screen, int row, int column) {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen, VTermPos{row - 1, column - 1}, &cell);
  return cell;
}

}  // namespace

EmulatedTerminal::EmulatedTerminal(int rows, int columns, bool backgroundColourErase)
    : emulator_(rows, columns), backgroundColourErase_(backgroundColourErase) {}

void EmulatedTerminal::feed(std::string_view bytes) {
  emulator_.feed(backgroundColourErase_ ? std::string(bytes) : withDefaultColourErase(bytes));
}

std::string EmulatedTerminal::withDefaultColourErase(std::string_view bytes) {
  std::string out;
  for (const char byte : bytes) {
    if (sequence_.empty()) {
      if (byte == '\x1b') {
        sequence_ = byte;
      } else {
        out += byte;
      }
      continue;
    }
    sequence_ += byte;
    const bool control = sequence_[1] == '[';
    // The size test keeps the [ itself, which lies in the range of final bytes, from ending the
    // sequence. Sequences of other kinds count as complete after two bytes.
    if (control && (sequence_.size() == 2 || byte < 0x40 || byte > 0x7E)) continue;  // CSI, until its final byte
    const char final = sequence_.back();
    // Passes what stands between the [ and the m: for ESC[0;44m that is 0;44.
    if (control && final == 'm') noteBackground(std::string_view(sequence_).substr(2, sequence_.size() - 3));
    // With background 44, ESC[K goes out as ESC[49m ESC[K ESC[44m. With the default background
    // there is nothing to switch, so the erase passes as it is.
    if (control && (final == 'J' || final == 'K' || final == 'X') && !background_.empty()) {
      out += "\x1b[49m" + sequence_ + "\x1b[" + background_ + "m";
    } else {
      out += sequence_;
    }
    sequence_.clear();
  }
  return out;
}

void EmulatedTerminal::noteBackground(std::string_view parameters) {
  std::vector<std::string> words;
  std::istringstream list{std::string(parameters)};
  for (std::string word; std::getline(list, word, ';');) words.push_back(word);
  // A bare ESC[m has no parameters and means a full reset; the empty word added here reads as 0.
  if (words.empty()) words.emplace_back();
  for (std::size_t i = 0; i < words.size(); ++i) {
    const int number = words[i].empty() ? 0 : std::stoi(words[i]);
    if (number == 0 || number == 49) {
      background_.clear();
    } else if ((number >= 40 && number <= 47) || (number >= 100 && number <= 107)) {
      background_ = words[i];
    } else if (number == 38 || number == 48) {
      // An extended colour: 2;R;G;B or 5;N.
      const std::size_t last = std::min(words.size() - 1, i + (i + 1 < words.size() && words[i + 1] == "2" ? 4 : 2));
      // The whole run is kept, such as 48;5;17, so that it can be sent again as one colour. The
      // min above keeps a list that is cut short within bounds.
      if (number == 48) {
        background_.clear();
        for (std::size_t j = i; j <= last; ++j) background_ += (j == i ? "" : ";") + words[j];
      }
      // The colour's own numbers must be skipped: in 38;5;44 the 44 is a palette index, not a blue
      // background.
      i = last;
    }
  }
}

VTermScreenCell EmulatedTerminal::screenCell(int row, int column) const {
  return cellAt(emulator_.screen(), row, column);
}

std::string EmulatedTerminal::differenceFrom(const CellGrid& grid, RenderStyle style, bool blinkOn, int originRow,
                                             int originColumn) const {
  for (int row = 1; row <= screenRows; ++row) {
    for (int column = 1; column <= screenColumns; ++column) {
      const ScreenCell wanted = grid.at(row, column);
      const VTermScreenCell shown = cellAt(emulator_.screen(), originRow + row, originColumn + column);
      // Bit 7 is blink, bits 4 to 6 the background and bits 0 to 3 the foreground: 0x9E blinks,
      // with background 1 and foreground 14.
      const bool blinking = (wanted.attribute & 0x80) != 0;
      const bool blank = isBlankGlyph(wanted.character) || (style.softBlink && blinking && !blinkOn);
      const char32_t character = shown.chars[0];
      std::string fault;
      // The first mismatch in this chain names the fault. A blank cell may be empty (0) or a
      // space, and its foreground and blink are not compared, since it has no glyph to show them.
      if (blank ? (character != 0 && character != U' ') : character != cp437ToUnicode(wanted.character)) {
        fault = "glyph";
      } else if (!colourIs(shown.bg, (wanted.attribute >> 4) & 7, style)) {
        fault = "background";
      } else if (!blank && !colourIs(shown.fg, wanted.attribute & 15, style)) {
        fault = "foreground";
      } else if (!blank && (shown.attrs.blink != 0) != (blinking && !style.softBlink)) {
        // Under soft blink the terminal's own blink attribute must be off, because the blinking is
        // drawn by blanking the glyph while blinkOn is false.
        fault = "blink";
      }
      if (!fault.empty()) {
        std::ostringstream description;
        description << fault << " of cell " << row << "," << column << ": wanted glyph "
                    << int(wanted.character) << " attribute " << int(wanted.attribute) << ", shown U+"
                    << std::hex << static_cast<std::uint32_t>(character) << std::dec << " blink " << shown.attrs.blink;
        return description.str();
      }
    }
  }
  return {};
}

bool EmulatedTerminal::backgroundIs(int row, int column, int pcColour, RenderStyle style) const {
  return colourIs(cellAt(emulator_.screen(), row, column).bg, pcColour, style);
}

char32_t EmulatedTerminal::characterAt(int row, int column) const {
  return cellAt(emulator_.screen(), row, column).chars[0];
}

CursorView EmulatedTerminal::cursorMark() const {
  const TerminalPosition position = cursor();
  if (!cursorVisible()) return {{position.row, position.column}, CursorShape::hidden};
  // Any visible shape other than the underline counts as the half block.
  return {{position.row, position.column},
          cursorShape() == VTERM_PROP_CURSORSHAPE_UNDERLINE ? CursorShape::underline : CursorShape::halfBlock};
}

TerminalPosition EmulatedTerminal::cursor() const {
  const ScreenPosition position = emulator_.cursorPosition();
  return {position.row, position.column};
}

}  // namespace orx::testing
