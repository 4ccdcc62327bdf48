#include "AnsiArt.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/Colour.hpp"
#include "console/posix/Cp437.hpp"
#include "console/posix/Utf8.hpp"

namespace orx {
namespace {

constexpr char escape = 0x1B;
constexpr char carriageReturn = '\r';
constexpr char lineFeed = '\n';
// DOS ends a text file at its first Ctrl-Z; art tools put one before the SAUCE record.
constexpr char endOfFileMark = 0x1A;

constexpr std::string_view sauceMark = "SAUCE00";
constexpr std::size_t sauceRecordSize = 128;
constexpr std::size_t sauceCommentCountOffset = 104;
constexpr std::string_view commentMark = "COMNT";
constexpr std::size_t commentLineSize = 64;

std::string_view withoutSauce(std::string_view bytes) {
  if (bytes.size() >= sauceRecordSize && bytes.substr(bytes.size() - sauceRecordSize).starts_with(sauceMark)) {
    const auto comments = static_cast<unsigned char>(bytes[bytes.size() - sauceRecordSize + sauceCommentCountOffset]);
    bytes.remove_suffix(sauceRecordSize);
    const std::size_t commentBlockSize = commentMark.size() + comments * commentLineSize;
    if (comments > 0 && bytes.size() >= commentBlockSize &&
        bytes.substr(bytes.size() - commentBlockSize).starts_with(commentMark)) {
      bytes.remove_suffix(commentBlockSize);
    }
  }
  return bytes.substr(0, bytes.find(endOfFileMark));
}

// One well-formed UTF-8 character (no overlong forms, no surrogates, at most U+10FFFF), or none.
std::optional<Utf8Character> decodeUtf8At(std::string_view bytes, std::size_t at) {
  const Utf8Character decoded = decodeUtf8(bytes.substr(at));
  if (decoded.status != Utf8Character::Status::complete) return std::nullopt;
  return decoded;
}

bool isUtf8WithNonAscii(std::string_view bytes) {
  bool nonAscii = false;
  for (std::size_t at = 0; at < bytes.size();) {
    const auto decoded = decodeUtf8At(bytes, at);
    if (!decoded) return false;
    nonAscii = nonAscii || decoded->length > 1;
    at += decoded->length;
  }
  return nonAscii;
}

// One character of the art as a code page 437 byte. `ascii` tells a control character (ESC, CR, LF)
// from a glyph of the same byte written in UTF-8 (U+2190 is byte 27 drawn as an arrow).
struct ArtCharacter {
  std::uint8_t code;
  bool ascii;
  std::size_t offset;
};

std::string hexCodePoint(char32_t codePoint) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(codePoint));
  return text;
}

std::vector<ArtCharacter> readCharacters(std::string_view art) {
  std::vector<ArtCharacter> characters;
  characters.reserve(art.size());
  if (!isUtf8WithNonAscii(art)) {
    for (std::size_t at = 0; at < art.size(); ++at) {
      const auto code = static_cast<std::uint8_t>(art[at]);
      characters.push_back({code, code < 0x80, at});
    }
    return characters;
  }
  constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
  for (std::size_t at = art.starts_with(byteOrderMark) ? byteOrderMark.size() : 0; at < art.size();) {
    const auto decoded = decodeUtf8At(art, at);
    if (decoded->length == 1) {
      characters.push_back({static_cast<std::uint8_t>(decoded->character), true, at});
    } else if (const auto code = cp437GlyphOfCharacter(decoded->character)) {
      characters.push_back({*code, false, at});
    } else {
      throw AnsiArtError("character " + hexCodePoint(decoded->character) + " at byte offset " +
                         std::to_string(at) + " has no code page 437 form");
    }
    at += decoded->length;
  }
  return characters;
}

// The pen of the art: where the next glyph goes and in which colours.
class ArtPen {
 public:
  ArtPen(CellGrid& grid, int background)
      : grid_(grid), screenBackground_(static_cast<std::uint8_t>(background)), background_(screenBackground_) {
    grid_.cells().fill({' ', attribute()});
  }

  // A glyph at the pen, then one column on. A glyph in column 80 leaves the pen there until the next
  // glyph, so a row drawn to its end and closed by CR LF takes one row, not two.
  void draw(std::uint8_t code) {
    if (pendingWrap_) moveTo(row_ + 1, 1);
    if (row_ <= screenRows) grid_.at(row_, column_) = {code, attribute()};
    if (column_ == screenColumns) {
      pendingWrap_ = true;
    } else {
      ++column_;
    }
  }

  void carriageReturn() { column_ = 1, pendingWrap_ = false; }
  // A line feed also returns to column 1, so art saved with bare LF line ends draws the same.
  void lineFeed() { moveTo(row_ + 1, 1); }

  // Rows past 25 are counted, so that moving up from them can come back into the picture, up to a
  // row no art reaches: a move (at most 9999 rows) from there cannot overflow the count.
  void moveTo(int row, int column) {
    row_ = std::clamp(row, 1, farthestRow), column_ = std::clamp(column, 1, screenColumns), pendingWrap_ = false;
  }
  void moveBy(int rows, int columns) { moveTo(row_ + rows, column_ + columns); }

  void clearScreen() {
    grid_.cells().fill({' ', attribute()});
    moveTo(1, 1);
  }

  // Blanks in the current colours from the pen to the row's end (0), from the row's start to the pen
  // (1) or the whole row (2); the pen stays.
  bool eraseInRow(int part) {
    if (part < 0 || part > 2) return false;
    if (row_ > screenRows) return true;
    const int first = part == 0 ? column_ : 1;
    const int last = part == 1 ? column_ : screenColumns;
    for (int column = first; column <= last; ++column) grid_.at(row_, column) = {' ', attribute()};
    return true;
  }

  void savePosition() { saved_ = {row_, column_}; }
  void restorePosition() { moveTo(saved_.first, saved_.second); }
  int row() const { return row_; }
  int column() const { return column_; }

  // Returns false for a parameter this tool does not draw.
  bool selectGraphicRendition(int parameter) {
    if (parameter >= 30 && parameter <= 37) {
      foreground_ = ansiToPcColour(parameter - 30);
    } else if (parameter >= 90 && parameter <= 97) {
      foreground_ = ansiToPcColour(parameter - 90) | 8;
    } else if (parameter >= 40 && parameter <= 47) {
      background_ = ansiToPcColour(parameter - 40);
    } else if (parameter >= 100 && parameter <= 107) {
      // The attribute byte has three background bits; bit 7 is blink, so a bright background falls
      // back to its normal colour.
      background_ = ansiToPcColour(parameter - 100);
    } else {
      switch (parameter) {
        case 0: foreground_ = 7, background_ = screenBackground_, bold_ = false, blink_ = false; break;
        case 1: bold_ = true; break;
        case 5: blink_ = true; break;
        case 22: bold_ = false; break;
        case 25: blink_ = false; break;
        case 39: foreground_ = 7; break;
        case 49: background_ = screenBackground_; break;
        default: return false;
      }
    }
    return true;
  }

 private:
  std::uint8_t attribute() const {
    return static_cast<std::uint8_t>((foreground_ | (bold_ ? 8 : 0)) | (background_ << 4) | (blink_ ? 0x80 : 0));
  }

  static constexpr int farthestRow = 1'000'000;

  CellGrid& grid_;
  int row_ = 1;
  int column_ = 1;
  bool pendingWrap_ = false;
  std::pair<int, int> saved_{1, 1};
  std::uint8_t screenBackground_;
  std::uint8_t foreground_ = 7;
  std::uint8_t background_;
  bool bold_ = false;
  bool blink_ = false;
};

struct ControlSequence {
  std::string parameters;  // the bytes between ESC [ and the final byte
  char final = 0;
  std::string text;        // the whole sequence as it stands in the file, for messages
  std::size_t offset = 0;
  std::size_t end = 0;     // index of the character after it
};

AnsiArtError unknownSequence(const ControlSequence& sequence) {
  std::string_view text = sequence.text;
  if (text.ends_with(' ')) text.remove_suffix(1);
  return AnsiArtError("unknown escape sequence " + std::string(text) + " at byte offset " +
                      std::to_string(sequence.offset));
}

// Reads ESC [ parameters final, starting at the ESC.
ControlSequence readControlSequence(const std::vector<ArtCharacter>& characters, std::size_t at) {
  ControlSequence sequence;
  sequence.text = "ESC ";
  sequence.offset = characters[at].offset;
  std::size_t next = at + 1;
  auto nextIsAscii = [&] { return next < characters.size() && characters[next].ascii; };
  if (!nextIsAscii() || characters[next].code != '[') {
    if (nextIsAscii() && characters[next].code > 0x20 && characters[next].code < 0x7F) {
      sequence.text += static_cast<char>(characters[next].code);
    }
    throw unknownSequence(sequence);
  }
  sequence.text += '[';
  for (++next; nextIsAscii() && characters[next].code >= 0x20 && characters[next].code <= 0x3F; ++next) {
    sequence.parameters += static_cast<char>(characters[next].code);
  }
  sequence.text += sequence.parameters;
  if (!nextIsAscii() || characters[next].code < 0x40 || characters[next].code > 0x7E) {
    if (nextIsAscii() && characters[next].code > 0x20 && characters[next].code < 0x7F) {
      sequence.text += static_cast<char>(characters[next].code);
    }
    throw unknownSequence(sequence);
  }
  sequence.final = static_cast<char>(characters[next].code);
  sequence.text += sequence.final;
  sequence.end = next + 1;
  return sequence;
}

// The numbers of "n;n;n"; an empty number is nullopt. Nullopt as a whole for anything but digits and
// semicolons (private markers, intermediate bytes).
std::optional<std::vector<std::optional<int>>> numericParameters(std::string_view text) {
  constexpr int largest = 9999;  // far past the screen; keeps the arithmetic small
  std::vector<std::optional<int>> numbers(1);
  for (const char c : text) {
    if (c == ';') {
      numbers.emplace_back();
    } else if (c >= '0' && c <= '9') {
      numbers.back() = std::min(largest, numbers.back().value_or(0) * 10 + (c - '0'));
    } else {
      return std::nullopt;
    }
  }
  return numbers;
}

// Private modes that art files set for the screen they were drawn on and that change nothing here:
// line wrap on (which the pen always does) and the cursor shown or hidden.
constexpr std::array<std::string_view, 3> harmlessPrivateModes = {"?7h", "?25h", "?25l"};

void applyControlSequence(ArtPen& pen, const ControlSequence& sequence) {
  if (std::find(harmlessPrivateModes.begin(), harmlessPrivateModes.end(),
                sequence.parameters + sequence.final) != harmlessPrivateModes.end()) {
    return;
  }
  const auto numbers = numericParameters(sequence.parameters);
  if (!numbers) throw unknownSequence(sequence);
  const auto number = [&](std::size_t index, int fallback) {
    return index < numbers->size() ? numbers->at(index).value_or(fallback) : fallback;
  };
  const int count = std::max(1, number(0, 1));
  switch (sequence.final) {
    case 'm':
      for (const auto& parameter : *numbers) {
        if (!pen.selectGraphicRendition(parameter.value_or(0))) throw unknownSequence(sequence);
      }
      return;
    case 'A': pen.moveBy(-count, 0); return;
    case 'B': pen.moveBy(count, 0); return;
    case 'C': pen.moveBy(0, count); return;
    case 'D': pen.moveBy(0, -count); return;
    case 'E': pen.moveTo(pen.row() + count, 1); return;
    case 'F': pen.moveTo(pen.row() - count, 1); return;
    case 'G': pen.moveTo(pen.row(), count); return;
    case 'd': pen.moveTo(count, pen.column()); return;
    case 'H':
    case 'f': pen.moveTo(number(0, 1), number(1, 1)); return;
    case 'J':
      if (number(0, 0) != 2) break;
      pen.clearScreen();
      return;
    case 'K':
      if (!pen.eraseInRow(number(0, 0))) break;
      return;
    case 's':
      if (numbers->size() != 1 || numbers->front()) break;
      pen.savePosition();
      return;
    case 'u':
      if (numbers->size() != 1 || numbers->front()) break;
      pen.restorePosition();
      return;
    default: break;
  }
  throw unknownSequence(sequence);
}

}  // namespace

CellGrid drawAnsiArt(std::string_view fileBytes, int background) {
  const auto characters = readCharacters(withoutSauce(fileBytes));
  CellGrid grid;
  ArtPen pen(grid, background);
  for (std::size_t at = 0; at < characters.size();) {
    const ArtCharacter& character = characters[at];
    if (character.ascii && character.code == escape) {
      const auto sequence = readControlSequence(characters, at);
      applyControlSequence(pen, sequence);
      at = sequence.end;
      continue;
    }
    if (character.ascii && character.code == carriageReturn) {
      pen.carriageReturn();
    } else if (character.ascii && character.code == lineFeed) {
      pen.lineFeed();
    } else {
      pen.draw(character.code);
    }
    ++at;
  }
  return grid;
}

}  // namespace orx
