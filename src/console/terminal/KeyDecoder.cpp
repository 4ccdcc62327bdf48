#include "console/terminal/KeyDecoder.hpp"

#include <algorithm>
#include <charconv>
#include <utility>
#include <vector>

#include "console/posix/Cp437.hpp"
#include "console/posix/Utf8.hpp"

namespace orx {

namespace {

constexpr char escape = '\x1b';

namespace pc = modifiableKey;

// xterm's modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl, 8 Meta). Ctrl wins over Alt over Shift.
constexpr Key withModifier(const ModifiableKey& key, int modifierParameter) {
  const int bits = modifierParameter > 1 ? modifierParameter - 1 : 0;
  if (bits & 4) return Key::extended(key.controlled);
  if (bits & 2) return Key::extended(key.alternate);
  if (bits & 1) return Key::extended(key.shifted);
  return Key::extended(key.plain);
}

constexpr Key unrecognised = Key::extended(unrecognisedKeyCode);

// The key sequences of the common terminals, as data. In a template, '#' stands for xterm's modifier
// parameter (1 to 16) and '%' for the single modifier digit (1 to 8) of SS3 keys.
struct SequenceTemplate {
  std::string_view bytes;
  ModifiableKey key;
};

constexpr ModifiableKey sameKey(Key key) { return {key.code, key.code, key.code, key.code}; }

constexpr SequenceTemplate sequenceTemplates[] = {
    // Cursor and editing keys: xterm and VTE (CSI X, CSI 1;m X, SS3 X in application mode), tmux and
    // the Linux console (CSI n ~), rxvt (CSI n ~ with $ ^ @ for Shift, Ctrl, Ctrl+Shift).
    {"\x1b[A", pc::up}, {"\x1b[1;#A", pc::up}, {"\x1bOA", pc::up}, {"\x1bO%A", pc::up},
    {"\x1b[B", pc::down}, {"\x1b[1;#B", pc::down}, {"\x1bOB", pc::down}, {"\x1bO%B", pc::down},
    {"\x1b[C", pc::right}, {"\x1b[1;#C", pc::right}, {"\x1bOC", pc::right}, {"\x1bO%C", pc::right},
    {"\x1b[D", pc::left}, {"\x1b[1;#D", pc::left}, {"\x1bOD", pc::left}, {"\x1bO%D", pc::left},
    {"\x1b[H", pc::home}, {"\x1b[1;#H", pc::home}, {"\x1bOH", pc::home}, {"\x1bO%H", pc::home},
    {"\x1b[F", pc::end}, {"\x1b[1;#F", pc::end}, {"\x1bOF", pc::end}, {"\x1bO%F", pc::end},
    {"\x1b[1~", pc::home}, {"\x1b[7~", pc::home}, {"\x1b[2~", pc::insert}, {"\x1b[3~", pc::del},
    {"\x1b[4~", pc::end}, {"\x1b[8~", pc::end}, {"\x1b[5~", pc::pageUp}, {"\x1b[6~", pc::pageDown},
    {"\x1b[1;#~", pc::home}, {"\x1b[7;#~", pc::home}, {"\x1b[2;#~", pc::insert}, {"\x1b[3;#~", pc::del},
    {"\x1b[4;#~", pc::end}, {"\x1b[8;#~", pc::end}, {"\x1b[5;#~", pc::pageUp}, {"\x1b[6;#~", pc::pageDown},
    // Function keys: SS3 P-S and CSI n ~ (xterm), CSI [ A-E (the Linux console), CSI 11-15 ~ (rxvt).
    {"\x1bOP", pc::function(1)}, {"\x1bO%P", pc::function(1)}, {"\x1b[1;#P", pc::function(1)},
    {"\x1bOQ", pc::function(2)}, {"\x1bO%Q", pc::function(2)}, {"\x1b[1;#Q", pc::function(2)},
    {"\x1bOR", pc::function(3)}, {"\x1bO%R", pc::function(3)}, {"\x1b[1;#R", pc::function(3)},
    {"\x1bOS", pc::function(4)}, {"\x1bO%S", pc::function(4)}, {"\x1b[1;#S", pc::function(4)},
    {"\x1b[[A", pc::function(1)}, {"\x1b[[B", pc::function(2)}, {"\x1b[[C", pc::function(3)},
    {"\x1b[[D", pc::function(4)}, {"\x1b[[E", pc::function(5)},
    {"\x1b[11~", pc::function(1)}, {"\x1b[12~", pc::function(2)}, {"\x1b[13~", pc::function(3)},
    {"\x1b[14~", pc::function(4)}, {"\x1b[15~", pc::function(5)}, {"\x1b[17~", pc::function(6)},
    {"\x1b[18~", pc::function(7)}, {"\x1b[19~", pc::function(8)}, {"\x1b[20~", pc::function(9)},
    {"\x1b[21~", pc::function(10)}, {"\x1b[23~", pc::function(11)}, {"\x1b[24~", pc::function(12)},
    {"\x1b[11;#~", pc::function(1)}, {"\x1b[12;#~", pc::function(2)}, {"\x1b[13;#~", pc::function(3)},
    {"\x1b[14;#~", pc::function(4)}, {"\x1b[15;#~", pc::function(5)}, {"\x1b[17;#~", pc::function(6)},
    {"\x1b[18;#~", pc::function(7)}, {"\x1b[19;#~", pc::function(8)}, {"\x1b[20;#~", pc::function(9)},
    {"\x1b[21;#~", pc::function(10)}, {"\x1b[23;#~", pc::function(11)}, {"\x1b[24;#~", pc::function(12)},
    // Keypad Enter in application mode; Shift+Tab (xterm, and the Linux console's ESC Tab).
    {"\x1bOM", sameKey(Key::character(13))},
    {"\x1b[Z", sameKey(Key::extended(extendedCode::shiftTab))},
    {"\x1b\t", sameKey(Key::extended(extendedCode::shiftTab))},
};

// rxvt's modified keys: Shift arrows CSI a-d, Ctrl arrows SS3 a-d, and CSI n $ (Shift), ^ (Ctrl),
// @ (Ctrl+Shift) after the numbers of CSI n ~.
constexpr std::pair<char, ModifiableKey> rxvtArrows[] = {{'a', pc::up}, {'b', pc::down}, {'c', pc::right}, {'d', pc::left}};
constexpr std::pair<std::string_view, ModifiableKey> rxvtNumberKeys[] = {
    {"1", pc::home}, {"7", pc::home}, {"2", pc::insert}, {"3", pc::del}, {"4", pc::end}, {"8", pc::end},
    {"5", pc::pageUp}, {"6", pc::pageDown}, {"11", pc::function(1)}, {"12", pc::function(2)},
    {"13", pc::function(3)}, {"14", pc::function(4)}, {"15", pc::function(5)}, {"17", pc::function(6)},
    {"18", pc::function(7)}, {"19", pc::function(8)}, {"20", pc::function(9)}, {"21", pc::function(10)},
    {"23", pc::function(11)}, {"24", pc::function(12)},
};

// The Pause key: the Linux console's CSI P, and the kitty keyboard protocol's key 57362 with or
// without modifiers. Both are Ctrl+Break.
constexpr std::string_view pauseSequences[] = {"\x1b[P", "\x1b[57362u", "\x1b[57362;#u"};

constexpr int xtermShift = 2;
constexpr int xtermCtrl = 5;
constexpr int xtermCtrlShift = 6;

std::vector<KeySequence> expandTemplates() {
  std::vector<KeySequence> table;
  const auto add = [&table](std::string_view pattern, const auto& keyFor) {
    const std::size_t hole = pattern.find_first_of("#%");
    if (hole == std::string_view::npos) {
      table.push_back({std::string(pattern), keyFor(1)});
      return;
    }
    const int highest = pattern[hole] == '#' ? 16 : 8;
    for (int modifier = 1; modifier <= highest; ++modifier) {
      std::string bytes(pattern.substr(0, hole));
      bytes.append(std::to_string(modifier)).append(pattern.substr(hole + 1));
      table.push_back({std::move(bytes), keyFor(modifier)});
    }
  };
  for (const SequenceTemplate& entry : sequenceTemplates) {
    add(entry.bytes, [&entry](int modifier) { return withModifier(entry.key, modifier); });
  }
  for (const auto& [final, key] : rxvtArrows) {
    table.push_back({std::string("\x1b[") + final, withModifier(key, xtermShift)});
    table.push_back({std::string("\x1bO") + final, withModifier(key, xtermCtrl)});
  }
  for (const auto& [number, key] : rxvtNumberKeys) {
    for (const auto& [final, modifier] : {std::pair{'$', xtermShift}, {'^', xtermCtrl}, {'@', xtermCtrlShift}}) {
      std::string bytes("\x1b[");
      bytes.append(number).push_back(final);
      table.push_back({std::move(bytes), withModifier(key, modifier)});
    }
  }
  for (std::string_view pattern : pauseSequences) add(pattern, [](int) { return Key::ctrlBreak(); });
  std::sort(table.begin(), table.end(),
            [](const KeySequence& a, const KeySequence& b) { return a.bytes < b.bytes; });
  return table;
}

const std::vector<KeySequence>& sequenceTable() {
  static const std::vector<KeySequence> table = expandTemplates();
  return table;
}

// The key of a whole escape sequence; sub-parameters (after ':', as the kitty protocol sends event
// types) are dropped first. A sequence the table does not know is one unrecognised key.
Key keyOfSequence(std::string_view sequence) {
  std::string bytes;
  bool inSubParameter = false;
  for (std::size_t i = 0; i < sequence.size(); ++i) {
    const char c = sequence[i];
    if (c == ':' && i >= 2) inSubParameter = true;
    if (c == ';' || i + 1 == sequence.size()) inSubParameter = false;
    if (!inSubParameter) bytes.push_back(c);
  }
  const auto& table = sequenceTable();
  const auto found = std::lower_bound(table.begin(), table.end(), bytes,
                                      [](const KeySequence& entry, const std::string& b) { return entry.bytes < b; });
  return found != table.end() && found->bytes == bytes ? found->key : unrecognised;
}

// One key decoded from the front of the bytes, and how many bytes it took; or the answer to a cursor
// position request.
struct Decoded {
  Key key;
  std::size_t length;
  std::optional<CursorReport> report = std::nullopt;
};

constexpr std::size_t longestSequence = 32;

// `ESC [ row ; column R`, the answer to a cursor position request.
std::optional<CursorReport> cursorReportOf(std::string_view parameters, char final) {
  const std::size_t separator = parameters.find(';');
  if (final != 'R' || separator == std::string_view::npos) return std::nullopt;
  CursorReport report;
  const auto numberAt = [](std::string_view field, int& number) {
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), number);
    return error == std::errc() && end == field.data() + field.size();
  };
  if (!numberAt(parameters.substr(0, separator), report.row) || !numberAt(parameters.substr(separator + 1), report.column)) {
    return std::nullopt;
  }
  return report;
}

// `ESC [` ...: parameters, intermediates and a final byte. rxvt ends modified keys with '$'.
std::optional<Decoded> decodeCsi(std::string_view bytes, bool expectingCursorReport) {
  if (bytes.size() < 3) return std::nullopt;
  if (bytes[2] == '[') {  // the Linux console's F1 to F5: ESC [ [ A to E
    if (bytes.size() < 4) return std::nullopt;
    return Decoded{keyOfSequence(bytes.substr(0, 4)), 4};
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
    if (hasIntermediates) return Decoded{unrecognised, end + 1};
    // The answer looks like a modified F3 (CSI 1;2 R): it is taken as an answer only when one is due.
    if (expectingCursorReport) {
      if (const auto report = cursorReportOf(parameters, final)) return Decoded{unrecognised, end + 1, report};
    }
    return Decoded{keyOfSequence(bytes.substr(0, end + 1)), end + 1};
  }
  return Decoded{unrecognised, end};  // broken off by a control byte: the part before it is one key
}

// `ESC O` then an optional modifier digit and one letter.
std::optional<Decoded> decodeSs3(std::string_view bytes) {
  std::size_t end = 2;
  if (end < bytes.size() && bytes[end] >= '1' && bytes[end] <= '8') ++end;
  if (end == bytes.size()) return std::nullopt;
  const char final = bytes[end];
  if (final < 0x40 || final > 0x7E) return Decoded{Key::extended(extendedCode::altLetter('O')), 2};
  return Decoded{keyOfSequence(bytes.substr(0, end + 1)), end + 1};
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
std::optional<Decoded> decodeEscape(std::string_view bytes, bool expectingCursorReport) {
  if (bytes.size() < 2) return std::nullopt;
  const char next = bytes[1];
  if (next == '[') return decodeCsi(bytes, expectingCursorReport);
  if (next == 'O') return decodeSs3(bytes);
  if (next == escape) return Decoded{Key::character(27), 1};
  if (next == '\t') return Decoded{keyOfSequence(bytes.substr(0, 2)), 2};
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

std::optional<Decoded> decodeOne(std::string_view bytes, bool expectingCursorReport) {
  const auto first = static_cast<unsigned char>(bytes[0]);
  if (first == 0x1b) return decodeEscape(bytes, expectingCursorReport);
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

void KeyDecoder::expectCursorReport() {
  expectingCursorReport_ = true;
  cursorReport_.reset();
}

std::optional<CursorReport> KeyDecoder::takeCursorReport() {
  const auto report = cursorReport_;
  cursorReport_.reset();
  return report;
}

std::span<const KeySequence> keySequenceTable() { return sequenceTable(); }

void KeyDecoder::decodeHeldBytes(Nanoseconds now) {
  std::size_t taken = 0;
  while (taken < held_.size()) {
    const auto decoded = decodeOne(std::string_view(held_).substr(taken), expectingCursorReport_);
    if (!decoded) break;
    if (decoded->report) {
      cursorReport_ = decoded->report;
      expectingCursorReport_ = false;
    } else {
      keys_.push_back(decoded->key);
    }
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
