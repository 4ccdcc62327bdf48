#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "console/CellGrid.hpp"
#include "console/Key.hpp"
#include "console/Platform.hpp"

namespace orx {

// What the editor asks of the program around it after a key.
enum class EditorRequest { none, bell, save, quit };

// The colours new cells are drawn in: foreground 0-15, background 0-7, blink.
struct Pen {
  int foreground = 7;
  int background = 0;
  bool blink = false;
  std::uint8_t attribute() const {
    return static_cast<std::uint8_t>((blink ? 0x80 : 0) | (background << 4) | foreground);
  }
  bool operator==(const Pen&) const = default;
};

// The full-screen editor of a title picture's 80 x 25 cells, driven by keys and drawn into a grid.
// The picture being edited (image()) is apart from what is shown (render()): the bar, the block
// mark, the character table and the key list are laid over the shown grid only.
//
// The bar stands on row 25, or on row 1 while the cursor is on row 25; Ctrl+T hides it. Typing
// writes the character in the pen's colours and moves right; Alt with digits of the top row types
// the code they make (three digits, or fewer when no further digit could follow); F3 opens the
// table of all 256 characters; F4 puts the palette on the bar; F5 marks a block for boxes, fills
// and colouring; Ctrl+Z and Ctrl+Y undo and redo; F2 and Ctrl+S ask for a save; F10 and Ctrl+Q
// quit, asking first when there are unsaved changes.
class ImageEditor {
 public:
  ImageEditor(const CellGrid& image, std::string fileName);

  EditorRequest handle(Key key);
  // The outcome of a save asked for: saved() makes the image the saved one and says quit when the
  // save was the answer to the quit question; saveFailed shows why on the bar and stays.
  EditorRequest saved();
  void saveFailed(const std::string& reason);

  // Draws the picture and what is laid over it into `screen`; where the cursor mark stands.
  CursorView render(CellGrid& screen) const;

  const CellGrid& image() const { return image_; }
  bool modified() const { return image_ != savedImage_; }
  ScreenPosition cursor() const { return cursor_; }
  const Pen& pen() const { return pen_; }
  std::uint8_t brush() const { return brush_; }

 private:
  enum class Mode { editing, block, picker, palette, help, quitQuestion };
  struct Snapshot {
    CellGrid image;
    ScreenPosition cursor;
  };
  struct Block {
    int top, left, bottom, right;
  };

  EditorRequest handleEditing(Key key);
  EditorRequest handleBlock(Key key);
  EditorRequest handlePicker(Key key);
  EditorRequest handlePalette(Key key);
  EditorRequest handleQuitQuestion(Key key);
  EditorRequest requestQuit();
  // Alt with a digit: adds it to the code being typed.
  EditorRequest takeAltDigit(int digit);
  bool moveCursor(Key key);
  void typeGlyph(std::uint8_t glyph);
  void typeChosenGlyph(std::uint8_t glyph);
  void eraseCell(ScreenPosition at);
  // Keeps the picture as it is for undo, before a change.
  void rememberForUndo();
  EditorRequest undo();
  EditorRequest redo();
  EditorRequest stepBack(std::deque<Snapshot>& from, std::deque<Snapshot>& to);
  Block markedBlock() const;
  void drawBox(const Block& block, bool doubleLines);
  void fillBlock(const Block& block, std::optional<std::uint8_t> glyph);
  int barRow() const;
  void drawBar(CellGrid& screen) const;
  std::string statusText() const;
  void drawPaletteBar(CellGrid& screen, int row) const;
  void drawPicker(CellGrid& screen) const;
  void drawHelp(CellGrid& screen) const;

  CellGrid image_;
  CellGrid savedImage_;
  std::string fileName_;
  ScreenPosition cursor_;
  Pen pen_;
  std::uint8_t brush_ = 0xDB;  // the fill character: the full block until another is chosen
  Mode mode_ = Mode::editing;
  Mode pickerReturn_ = Mode::editing;
  ScreenPosition anchor_;
  std::uint8_t pickerGlyph_ = 0xDB;
  std::optional<int> altCode_;
  int altDigits_ = 0;
  bool barShown_ = true;
  bool quitAfterSave_ = false;
  std::string message_;
  std::deque<Snapshot> undo_;  // the oldest first, at most 1000
  std::deque<Snapshot> redo_;
};

}  // namespace orx
