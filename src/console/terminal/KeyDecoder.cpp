#include "console/terminal/KeyDecoder.hpp"

#include <array>
#include <charconv>
#include <vector>

#include "console/posix/Cp437.hpp"
#include "console/posix/Utf8.hpp"

namespace orx {

namespace {

constexpr char escape = '\x1b';

// A key whose PC code changes with Shift, Ctrl and Alt.
struct ModifiableKey {
  std::uint8_t plain, shifted, controlled, alternate;
};

constexpr ModifiableKey upKey{extendedCode::up, extendedCode::up, 141, 152};
constexpr ModifiableKey downKey{extendedCode::down, extendedCode::down, 145, 160};
constexpr ModifiableKey leftKey{extendedCode::left, extendedCode::left, extendedCode::ctrlLeft, 155};
constexpr ModifiableKey rightKey{extendedCode::right, extendedCode::right, extendedCode::ctrlRight, 157};
constexpr ModifiableKey homeKey{extendedCode::home, extendedCode::home, extendedCode::ctrlHome, 151};
constexpr ModifiableKey endKey{extendedCode::end, extendedCode::end, extendedCode::ctrlEnd, 159};
constexpr ModifiableKey pageUpKey{extendedCode::pageUp, extendedCode::pageUp, 132, 153};
constexpr ModifiableKey pageDownKey{extendedCode::pageDown, extendedCode::pageDown, extendedCode::ctrlPageDown, 161};
constexpr ModifiableKey insertKey{extendedCode::insert, extendedCode::insert, 146, 162};
constexpr ModifiableKey deleteKey{extendedCode::del, extendedCode::del, 147, 163};

// F1 to F12: F1-F10 shift by 25 (Shift), 35 (Ctrl), 45 (Alt); F11 and F12 have codes of their own.
constexpr ModifiableKey functionKey(int number) {
  if (number <= 10) {
    const auto plain = static_cast<std::uint8_t>(extendedCode::f1 + number - 1);
    return {plain, static_cast<std::uint8_t>(plain + 25), static_cast<std::uint8_t>(plain + 35),
            static_cast<std::uint8_t>(plain + 45)};
  }
  const auto offset = static_cast<std::uint8_t>(number - 11);
  return {static_cast<std::uint8_t>(extendedCode::f11 + offset), static_cast<std::uint8_t>(135 + offset),
          static_cast<std::uint8_t>(137 + offset), static_cast<std::uint8_t>(139 + offset)};
}

// xterm's modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl, 8 Meta). Ctrl wins over Alt over Shift.
constexpr Key withModifier(const ModifiableKey& key, int modifierParameter) {
  const int bits = modifierParameter > 1 ? modifierParameter - 1 : 0;
  if (bits & 4) return Key::extended(key.controlled);
  if (bits & 2) return Key::extended(key.alternate);
  if (bits & 1) return Key::extended(key.shifted);
  return Key::extended(key.plain);
}

constexpr Key unrecognised = Key::extended(unrecognisedKeyCode);
constexpr int xtermShift = 2;
constexpr int xtermCtrl = 5;
constexpr int xtermCtrlShift = 6;

// The number keys of `CSI n ~` (and rxvt's `CSI n $`, `^`, `@`).
std::optional<ModifiableKey> tildeKey(int number) {
  switch (number) {
    case 1: case 7: return homeKey;
    case 2: return insertKey;
    case 3: return deleteKey;
    case 4: case 8: return endKey;
    case 5: return pageUpKey;
    case 6: return pageDownKey;
    case 11: case 12: case 13: case 14: case 15: return functionKey(number - 10);
    case 17: case 18: case 19: case 20: case 21: return functionKey(number - 11);
    case 23: case 24: return functionKey(number - 12);
    default: return std::nullopt;
  }
}

// The keys named by the final letter of `CSI 1 ; m X` and `SS3 X`.
std::optional<ModifiableKey> letterKey(char final) {
  switch (final) {
    case 'A': return upKey;
    case 'B': return downKey;
    case 'C': return rightKey;
    case 'D': return leftKey;
    case 'H': return homeKey;
    case 'F': return endKey;
    case 'P': return functionKey(1);
    case 'Q': return functionKey(2);
    case 'R': return functionKey(3);
    case 'S': return functionKey(4);
    default: return std::nullopt;
  }
}

// rxvt's shifted (`CSI a`-`d`) and controlled (`SS3 a`-`d`) arrows.
std::optional<ModifiableKey> rxvtArrow(char final) {
  switch (final) {
    case 'a': return upKey;
    case 'b': return downKey;
    case 'c': return rightKey;
    case 'd': return leftKey;
    default: return std::nullopt;
  }
}

// The numbers of a parameter string such as "1;5" or "57362;5:1" (sub-parameters after ':' dropped).
std::vector<int> parameterNumbers(std::string_view parameters) {
  std::vector<int> numbers;
  std::size_t start = 0;
  while (start <= parameters.size()) {
    const std::size_t stop = std::min(parameters.find(';', start), parameters.size());
    const std::string_view field = parameters.substr(start, stop - start);
    int number = 0;
    std::from_chars(field.data(), field.data() + field.size(), number);
    numbers.push_back(number);
    start = stop + 1;
  }
  return numbers;
}

constexpr int kittyPauseKey = 57362;

Key csiKey(std::string_view parameters, char final) {
  const std::vector<int> numbers = parameterNumbers(parameters);
  const int first = numbers[0];
  const int modifier = numbers.size() > 1 ? numbers[1] : 1;
  if (parameters.empty()) {
    if (final == 'P') return Key::ctrlBreak();  // the Linux console's Pause key
    if (final == 'Z') return Key::extended(extendedCode::shiftTab);
    if (const auto arrow = rxvtArrow(final)) return withModifier(*arrow, xtermShift);
  }
  if (final == 'u') return first == kittyPauseKey ? Key::ctrlBreak() : unrecognised;
  if (final == '~' || final == '$' || final == '^' || final == '@') {
    const auto key = tildeKey(first);
    if (!key) return unrecognised;
    switch (final) {
      case '$': return withModifier(*key, xtermShift);
      case '^': return withModifier(*key, xtermCtrl);
      case '@': return withModifier(*key, xtermCtrlShift);
      default: return withModifier(*key, modifier);
    }
  }
  if (numbers.size() <= 2 && (first == 0 || first == 1)) {
    if (const auto key = letterKey(final)) return withModifier(*key, modifier);
  }
  return unrecognised;
}

// One key decoded from the front of the bytes, and how many bytes it took.
struct Decoded {
  Key key;
  std::size_t length;
};

constexpr std::size_t longestSequence = 32;

// `ESC [` ...: parameters, intermediates and a final byte. rxvt ends modified keys with '$'.
std::optional<Decoded> decodeCsi(std::string_view bytes) {
  if (bytes.size() < 3) return std::nullopt;
  if (bytes[2] == '[') {  // the Linux console's F1 to F5: ESC [ [ A to E
    if (bytes.size() < 4) return std::nullopt;
    const char letter = bytes[3];
    if (letter >= 'A' && letter <= 'E') return Decoded{withModifier(functionKey(letter - 'A' + 1), 1), 4};
    return Decoded{unrecognised, 4};
  }
  std::size_t end = 2;
  while (end < bytes.size() && bytes[end] >= 0x30 && bytes[end] <= 0x3F) ++end;
  const std::string_view parameters = bytes.substr(2, end - 2);
  while (end < bytes.size() && bytes[end] >= 0x20 && bytes[end] <= 0x2F && bytes[end] != '$') ++end;
  if (end == bytes.size()) {
    if (end >= longestSequence) return Decoded{unrecognised, end};
    return std::nullopt;
  }
  const char final = bytes[end];
  if (final == '$' || (final >= 0x40 && final <= 0x7E)) {
    const bool hasIntermediates = end > 2 + parameters.size();
    return Decoded{hasIntermediates ? unrecognised : csiKey(parameters, final), end + 1};
  }
  return Decoded{unrecognised, end};  // broken off by a control byte: the part before it is one key
}

// `ESC O` then an optional modifier digit and one letter.
std::optional<Decoded> decodeSs3(std::string_view bytes) {
  std::size_t end = 2;
  int modifier = 1;
  if (end < bytes.size() && bytes[end] >= '1' && bytes[end] <= '8') modifier = bytes[end++] - '0';
  if (end == bytes.size()) return std::nullopt;
  const char final = bytes[end];
  if (final < 0x40 || final > 0x7E) return Decoded{Key::extended(extendedCode::altLetter('O')), 2};
  if (final == 'M') return Decoded{Key::character(13), end + 1};  // keypad Enter
  if (const auto key = letterKey(final)) return Decoded{withModifier(*key, modifier), end + 1};
  if (const auto arrow = rxvtArrow(final)) return Decoded{withModifier(*arrow, xtermCtrl), end + 1};
  return Decoded{unrecognised, end + 1};
}

// One UTF-8 character; none while it is incomplete.
std::optional<Decoded> decodeUtf8Key(std::string_view bytes, std::size_t start) {
  const Utf8Character decoded = decodeUtf8(bytes.substr(start));
  switch (decoded.status) {
    case Utf8Character::Status::incomplete: return std::nullopt;
    case Utf8Character::Status::invalid: return Decoded{unrecognised, decoded.length};
    case Utf8Character::Status::complete: break;
  }
  const auto glyph = unicodeToCp437(decoded.character);
  return Decoded{glyph ? Key::character(*glyph) : unrecognised, decoded.length};
}

// Bytes after a lone ESC: Shift+Tab as the Linux console sends it, Alt+letter and Alt+digit.
std::optional<Decoded> decodeEscape(std::string_view bytes) {
  if (bytes.size() < 2) return std::nullopt;
  const char next = bytes[1];
  if (next == '[') return decodeCsi(bytes);
  if (next == 'O') return decodeSs3(bytes);
  if (next == escape) return Decoded{Key::character(27), 1};
  if (next == '\t') return Decoded{Key::extended(extendedCode::shiftTab), 2};
  if (const std::uint8_t letter = extendedCode::altLetter(next); letter != 0) {
    return Decoded{Key::extended(letter), 2};
  }
  if (next >= '1' && next <= '9') return Decoded{Key::extended(static_cast<std::uint8_t>(120 + next - '1')), 2};
  if (next == '0') return Decoded{Key::extended(129), 2};
  if (static_cast<unsigned char>(next) >= 0x80) {
    const auto character = decodeUtf8Key(bytes, 1);
    if (!character) return std::nullopt;
    return Decoded{unrecognised, 1 + character->length};
  }
  return Decoded{unrecognised, 2};
}

std::optional<Decoded> decodeOne(std::string_view bytes) {
  const auto first = static_cast<unsigned char>(bytes[0]);
  if (first == 0x1b) return decodeEscape(bytes);
  if (first == 0) return Decoded{Key::extended(extendedCode::ctrl2), 1};
  if (first == 0x7F) return Decoded{Key::character(8), 1};
  if (first < 0x80) return Decoded{Key::character(first), 1};
  return decodeUtf8Key(bytes, 0);
}

}  // namespace

void KeyDecoder::feed(std::string_view bytes, Nanoseconds now) {
  if (bytes.empty()) return;
  if (!held_.empty() && now >= heldSince_ + escapeTimeout) releaseHeldBytes();
  if (held_.empty()) heldSince_ = now;
  held_.append(bytes);
  decodeHeldBytes(now);
}

std::optional<Key> KeyDecoder::nextKey(Nanoseconds now) {
  if (keys_.empty() && !held_.empty() && now >= heldSince_ + escapeTimeout) releaseHeldBytes();
  if (keys_.empty()) return std::nullopt;
  const Key key = keys_.front();
  keys_.pop_front();
  return key;
}

std::optional<Nanoseconds> KeyDecoder::heldUntil() const {
  if (held_.empty()) return std::nullopt;
  return heldSince_ + escapeTimeout;
}

void KeyDecoder::clear() {
  held_.clear();
  keys_.clear();
}

void KeyDecoder::decodeHeldBytes(Nanoseconds now) {
  std::size_t taken = 0;
  while (taken < held_.size()) {
    const auto decoded = decodeOne(std::string_view(held_).substr(taken));
    if (!decoded) break;
    keys_.push_back(decoded->key);
    taken += decoded->length;
  }
  held_.erase(0, taken);
  // What is left began in this read.
  if (taken > 0) heldSince_ = now;
}

// What a sequence still incomplete after the timeout stands for: ESC alone is Esc, ESC O is Alt+O,
// anything longer one unknown key.
void KeyDecoder::releaseHeldBytes() {
  if (held_ == "\x1b") {
    keys_.push_back(Key::character(27));
  } else if (held_ == "\x1bO") {
    keys_.push_back(Key::extended(extendedCode::altLetter('O')));
  } else {
    keys_.push_back(unrecognised);
  }
  held_.clear();
}

}  // namespace orx
