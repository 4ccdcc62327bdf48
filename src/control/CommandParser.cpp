/*
 * Turns one command from the control desk into a cue, or into the reason it is refused.
 * parseCommand brings both accepted forms, the bare word and the JSON object, to one JSON object,
 * finds its rule in a table and lets fillCue read the arguments. A helper that meets something
 * wrong throws a Refusal, which parseCommand catches and hands back as text. Id and name are
 * stored as soon as they are read, so a command refused later can still be answered by them.
 */
#include "control/CommandParser.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <utility>

#include "console/AsciiCase.hpp"
#include "console/posix/Cp437.hpp"
#include "console/posix/Utf8.hpp"
#include "flow/Flow.hpp"

namespace orx {

namespace {

using Json = nlohmann::json;

// A place in `fields` that a command does not use stays an empty string.
struct CommandRule {
  std::string_view name;
  Cue::Kind kind;
  std::array<std::string_view, 2> fields;  // each required
};

// The size must match the rows: a spare row would have an empty name, which "cmd": "" would match.
// A bare word is lowered before the search, but a "cmd" in JSON is compared as it stands.
constexpr std::array<CommandRule, 12> commandRules{{
    {"reset", Cue::Kind::reset, {}},
    {"skip", Cue::Kind::skip, {}},
    {"hold", Cue::Kind::hold, {}},
    {"release", Cue::Kind::release, {}},
    {"blank", Cue::Kind::blank, {}},
    {"unblank", Cue::Kind::unblank, {}},
    {"type", Cue::Kind::type, {"text"}},
    {"key", Cue::Kind::key, {"key"}},
    {"goto", Cue::Kind::jump, {"screen"}},
    {"alarm-data", Cue::Kind::alarmData, {"phone", "place"}},
    {"quit", Cue::Kind::quit, {}},
    {"ping", Cue::Kind::ping, {}},
}};

// Not a std::exception: only the handler in parseCommand takes it, so the helpers that throw it
// must be called inside that try.
struct Refusal {
  std::string error;
};

// JSON's own true, false and null pass as words too and end as unknown commands. An empty payload
// does not pass and fails in the JSON parser.
bool isBareWord(std::string_view payload) {
  return !payload.empty() && std::all_of(payload.begin(), payload.end(), [](char c) {
    return c == '-' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  });
}

std::string codePoint(char32_t character) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(character));
  return text;
}

// UTF-8 text as code page 437 bytes, at most longestTypedText characters; with lineEndsAsEnter a
// line end (LF, CR or CR LF) is Enter.
std::string cp437Of(std::string_view field, std::string_view utf8, bool lineEndsAsEnter) {
  std::string bytes;
  std::size_t characters = 0;
  char32_t last = 0;
  while (!utf8.empty()) {
    const Utf8Character decoded = decodeUtf8(utf8);
    if (decoded.status != Utf8Character::Status::complete) throw Refusal{"\"" + std::string(field) + "\" is not UTF-8"};
    utf8.remove_prefix(decoded.length);
    // Counts characters, not bytes: an é of two UTF-8 bytes counts once.
    if (++characters > longestTypedText) {
      throw Refusal{"\"" + std::string(field) + "\" is longer than " + std::to_string(longestTypedText) +
                    " characters"};
    }
    // The character before is kept so that only an LF directly after a CR is dropped: CR LF LF
    // gives two Enters.
    const char32_t previous = std::exchange(last, decoded.character);
    const char32_t c = decoded.character;
    if (lineEndsAsEnter && (c == '\n' || c == '\r')) {
      if (c == '\n' && previous == '\r') {
        --characters;  // CR LF is one Enter
        continue;
      }
      bytes.push_back('\r');
      continue;
    }
    // Of the control characters below 0x20 only the tab gets through here. Where line ends are not
    // Enter, they are refused at this point as well, an LF as U+000A.
    const std::optional<std::uint8_t> byte = c == '\t' ? std::optional<std::uint8_t>(9)
                                             : c < 0x20 ? std::nullopt
                                                        : unicodeToCp437(c);
    if (!byte || *byte == 0) {
      throw Refusal{"\"" + std::string(field) + "\" holds a character with no code page 437 form: " + codePoint(c)};
    }
    bytes.push_back(static_cast<char>(*byte));
  }
  return bytes;
}

// The reference points into `object`, which must outlive it and stay unchanged meanwhile.
const std::string& textField(const Json& object, std::string_view field) {
  const auto found = object.find(std::string(field));
  if (found == object.end()) throw Refusal{"\"" + std::string(field) + "\" is missing"};
  if (!found->is_string()) throw Refusal{"\"" + std::string(field) + "\" must be a text"};
  return found->get_ref<const std::string&>();
}

// Expects cue.kind to be set. A missing field is noticed here, through textField, not by the check
// against the rules. A new kind with arguments needs a case here besides its row in the table, or
// its arguments would be accepted and dropped.
void fillCue(Cue& cue, const Json& object) {
  switch (cue.kind) {
    case Cue::Kind::type:
      // One key for each byte: "Hi" and a line end become H, i and character 13. An empty text is
      // accepted and gives no keys.
      for (const char byte : cp437Of("text", textField(object, "text"), true)) {
        cue.keys.push_back(Key::character(static_cast<std::uint8_t>(byte)));
      }
      return;
    case Cue::Kind::key: {
      const std::string& name = textField(object, "key");
      const std::optional<Key> key = keyNamed(name);
      if (!key) throw Refusal{"unknown key: \"" + name.substr(0, 40) + "\" (the man page lists the names)"};
      cue.keys.push_back(*key);
      return;
    }
    case Cue::Kind::jump: {
      const std::string& screen = textField(object, "screen");
      if (screen == "Start") {
        cue.screen = TerminalScreen::Start;
      } else if (screen == "Warning") {
        cue.screen = TerminalScreen::Warning;
      } else {
        throw Refusal{"\"screen\" must be Start or Warning"};
      }
      return;
    }
    case Cue::Kind::alarmData:
      cue.phone = cp437Of("phone", textField(object, "phone"), false);
      cue.place = cp437Of("place", textField(object, "place"), false);
      return;
    default: return;
  }
}

}  // namespace

// The whole name must match: first a fixed name, then the patterns for F keys, Ctrl and Alt with
// one letter.
std::optional<Key> keyNamed(std::string_view name) {
  const std::string wanted = asciiLowerCase(name);
  struct NamedKey {
    std::string_view name;
    Key key;
  };
  static constexpr std::array<NamedKey, 22> namedKeys{{
      {"enter", Key::character(13)},
      {"esc", Key::character(27)},
      {"escape", Key::character(27)},
      {"backspace", Key::character(8)},
      {"tab", Key::character(9)},
      {"space", Key::character(' ')},
      {"shift+tab", Key::extended(extendedCode::shiftTab)},
      {"up", Key::extended(extendedCode::up)},
      {"down", Key::extended(extendedCode::down)},
      {"left", Key::extended(extendedCode::left)},
      {"right", Key::extended(extendedCode::right)},
      {"home", Key::extended(extendedCode::home)},
      {"end", Key::extended(extendedCode::end)},
      {"pgup", Key::extended(extendedCode::pageUp)},
      {"pageup", Key::extended(extendedCode::pageUp)},
      {"pgdn", Key::extended(extendedCode::pageDown)},
      {"pagedown", Key::extended(extendedCode::pageDown)},
      {"ins", Key::extended(extendedCode::insert)},
      {"insert", Key::extended(extendedCode::insert)},
      {"del", Key::extended(extendedCode::del)},
      {"delete", Key::extended(extendedCode::del)},
      {"ctrl+break", Key::ctrlBreak()},
  }};
  for (const NamedKey& named : namedKeys) {
    if (named.name == wanted) return named.key;
  }
  // With two digits at most, std::stoi can neither overflow nor fail, and the size check means
  // there is at least one. F1 to F12 are found; F0, F05 and F13 are not.
  if (wanted.size() >= 2 && wanted[0] == 'f') {
    const std::string_view digits = std::string_view(wanted).substr(1);
    if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) && digits.size() <= 2) {
      const int number = std::stoi(std::string(digits));
      if (number >= 1 && number <= 12 && digits.front() != '0') return Key::extended(modifiableKey::function(number).plain);
    }
  }
  // Ctrl with a letter is the letter's place in the alphabet: Ctrl+C is 3, and Ctrl+M is 13, the
  // same key as Enter.
  if (wanted.size() == 6 && wanted.rfind("ctrl+", 0) == 0 && wanted[5] >= 'a' && wanted[5] <= 'z') {
    return Key::character(static_cast<std::uint8_t>(wanted[5] - 'a' + 1));
  }
  if (wanted.size() == 5 && wanted.rfind("alt+", 0) == 0) {
    if (const std::uint8_t code = extendedCode::altLetter(wanted[4]); code != 0) return Key::extended(code);
  }
  return std::nullopt;
}

// The result holds either a cue or a non-empty error. The length is checked before parsing, so a
// command that is too long comes back without name or id.
ParsedCommand parseCommand(std::string_view payload) {
  ParsedCommand parsed;
  if (payload.size() > longestCommand) {
    parsed.error = "the command is longer than " + std::to_string(longestCommand) + " bytes";
    return parsed;
  }
  Json object;
  if (isBareWord(payload)) {
    // The nested braces make an object with one member, not an array. A bare "type" therefore
    // passes the rules and is refused in fillCue for its missing text.
    object = Json{{"cmd", asciiLowerCase(payload)}};
  } else {
    // The last argument turns the parser's exceptions off; bad input gives a discarded value
    // instead.
    object = Json::parse(payload.begin(), payload.end(), nullptr, false);
    if (object.is_discarded()) {
      parsed.error = "not JSON, and not a bare command word";
      return parsed;
    }
    if (!object.is_object()) {
      parsed.error = "not a JSON object";
      return parsed;
    }
  }
  try {
    // Read before the command's name, so that even an unknown command is answered with its id.
    if (const auto id = object.find("id"); id != object.end()) {
      if (!id->is_string()) throw Refusal{"\"id\" must be a text"};
      parsed.id = id->get<std::string>();
    }
    const std::string& name = textField(object, "cmd");
    parsed.name = name;
    const auto rule = std::find_if(commandRules.begin(), commandRules.end(),
                                   [&](const CommandRule& r) { return r.name == name; });
    if (rule == commandRules.end()) throw Refusal{"unknown command: \"" + name.substr(0, 40) + "\""};
    for (const auto& [field, value] : object.items()) {
      if (field == "cmd" || field == "id") continue;
      // The empty name is tested by itself because it would match the unused places in the rule's
      // fields.
      if (field.empty() || std::find(rule->fields.begin(), rule->fields.end(), field) == rule->fields.end()) {
        throw Refusal{"unknown field \"" + field.substr(0, 40) + "\" for " + name};
      }
    }
    Cue cue;
    cue.kind = rule->kind;
    cue.name = name;
    cue.id = parsed.id;
    fillCue(cue, object);
    // Handed over only once fillCue has succeeded, so no half-filled cue gets out.
    parsed.cue = std::move(cue);
  } catch (const Refusal& refusal) {
    parsed.error = refusal.error;
  }
  return parsed;
}

}  // namespace orx
