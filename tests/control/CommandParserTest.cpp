#include <gtest/gtest.h>

#include "control/CommandParser.hpp"
#include "flow/Flow.hpp"

namespace orx {
namespace {

std::vector<Key> characters(std::string_view bytes) {
  std::vector<Key> keys;
  for (const char byte : bytes) keys.push_back(Key::character(static_cast<std::uint8_t>(byte)));
  return keys;
}

TEST(CommandParser, ReadsEveryCommandAsJsonOrAsABareWord) {
  struct Case {
    std::string payload;
    Cue::Kind kind;
    std::string name;
  };
  for (const Case& c : std::vector<Case>{
           {R"({"cmd": "reset"})", Cue::Kind::reset, "reset"},
           {"RESET", Cue::Kind::reset, "reset"},
           {"Skip", Cue::Kind::skip, "skip"},
           {"hold", Cue::Kind::hold, "hold"},
           {"release", Cue::Kind::release, "release"},
           {"blank", Cue::Kind::blank, "blank"},
           {"UNBLANK", Cue::Kind::unblank, "unblank"},
           {"quit", Cue::Kind::quit, "quit"},
           {"ping", Cue::Kind::ping, "ping"},
           {"alarm-data", Cue::Kind::alarmData, "alarm-data"},  // refused: no fields
       }) {
    SCOPED_TRACE(c.payload);
    const ParsedCommand parsed = parseCommand(c.payload);
    ASSERT_EQ(parsed.name, c.name);
    if (c.kind == Cue::Kind::alarmData) {
      EXPECT_FALSE(parsed.cue);
      EXPECT_EQ(parsed.error, "\"phone\" is missing");
      continue;
    }
    ASSERT_TRUE(parsed.cue) << parsed.error;
    EXPECT_EQ(parsed.cue->kind, c.kind);
  }
}

TEST(CommandParser, TypedTextBecomesCodePage437KeysWithLineEndsAsEnter) {
  const ParsedCommand parsed = parseCommand(R"({"cmd": "type", "id": "x-1", "text": "Jürgen\r\nB\nC\tü"})");
  ASSERT_TRUE(parsed.cue) << parsed.error;
  EXPECT_EQ(parsed.cue->id, "x-1");
  EXPECT_EQ(parsed.cue->keys, characters("J\x81rgen\rB\rC\t\x81"));
  EXPECT_TRUE(parseCommand(R"({"cmd": "type", "text": ")" + std::string(255, 'x') + R"("})").cue);
  EXPECT_EQ(parseCommand(R"({"cmd": "type", "text": ")" + std::string(256, 'x') + R"("})").error,
            "\"text\" is longer than 255 characters");
  EXPECT_EQ(parseCommand(R"({"cmd": "type", "text": "a\u0001"})").error,
            "\"text\" holds a character with no code page 437 form: U+0001");
}

TEST(CommandParser, KeysByName) {
  struct Case {
    std::string name;
    Key key;
  };
  for (const Case& c : std::vector<Case>{
           {"Enter", Key::character(13)},
           {"esc", Key::character(27)},
           {"Backspace", Key::character(8)},
           {"Tab", Key::character(9)},
           {"Up", Key::extended(extendedCode::up)},
           {"PgDn", Key::extended(extendedCode::pageDown)},
           {"Del", Key::extended(extendedCode::del)},
           {"F1", Key::extended(extendedCode::f1)},
           {"F10", Key::extended(extendedCode::f10)},
           {"F12", Key::extended(extendedCode::f12)},
           {"Ctrl+C", Key::character(3)},
           {"Ctrl+Break", Key::ctrlBreak()},
           {"Alt+X", Key::extended(extendedCode::altLetter('X'))},
       }) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(keyNamed(c.name), c.key);
    const ParsedCommand parsed = parseCommand(R"({"cmd": "key", "key": ")" + c.name + R"("})");
    ASSERT_TRUE(parsed.cue) << parsed.error;
    EXPECT_EQ(parsed.cue->keys, std::vector<Key>{c.key});
  }
  for (const std::string name : {"F0", "F13", "F01", "Ctrl+1", "Alt+1", "", "Enter ", "Hyper"}) {
    EXPECT_FALSE(keyNamed(name)) << name;
  }
}

TEST(CommandParser, GotoAndAlarmData) {
  const ParsedCommand jump = parseCommand(R"({"cmd": "goto", "screen": "Warning"})");
  ASSERT_TRUE(jump.cue);
  EXPECT_EQ(jump.cue->screen, TerminalScreen::Warning);
  EXPECT_EQ(parseCommand(R"({"cmd": "goto", "screen": "warning"})").error, "\"screen\" must be Start or Warning");
  const ParsedCommand alarm = parseCommand(R"({"cmd": "alarm-data", "phone": "(555)010-2020", "place": "Köln"})");
  ASSERT_TRUE(alarm.cue) << alarm.error;
  EXPECT_EQ(alarm.cue->phone, "(555)010-2020");
  EXPECT_EQ(alarm.cue->place, "K\x94ln");
}

TEST(CommandParser, RefusesWhatIsNotACommandSayingWhy) {
  struct Case {
    std::string payload;
    std::string error;
  };
  for (const Case& c : std::vector<Case>{
           {"", "not JSON, and not a bare command word"},
           {"re set", "not JSON, and not a bare command word"},
           {"\"reset\"", "not a JSON object"},
           {"42", "not a JSON object"},
           {"{}", "\"cmd\" is missing"},
           {R"({"cmd": 1})", "\"cmd\" must be a text"},
           {R"({"cmd": "ping", "id": null})", "\"id\" must be a text"},
           {"dance", "unknown command: \"dance\""},
           {R"({"cmd": "ping", "text": "x"})", "unknown field \"text\" for ping"},
           {R"({"cmd": "type"})", "\"text\" is missing"},
           {R"({"cmd": "type", "text": ["a"]})", "\"text\" must be a text"},
           {R"({"cmd": "key", "key": "F99"})", "unknown key: \"F99\" (the man page lists the names)"},
           {"{\"cmd\": \"type\", \"text\": \"\xff\"}", "not JSON, and not a bare command word"},
           {std::string(4097, 'a'), "the command is longer than 4096 bytes"},
       }) {
    SCOPED_TRACE(c.payload.substr(0, 40));
    const ParsedCommand parsed = parseCommand(c.payload);
    EXPECT_FALSE(parsed.cue);
    EXPECT_EQ(parsed.error, c.error);
  }
  // The name and the id are kept for the answer where they could be read.
  const ParsedCommand unknownField = parseCommand(R"({"cmd": "hold", "id": "7", "for": 3})");
  EXPECT_EQ(unknownField.name, "hold");
  EXPECT_EQ(unknownField.id, "7");
}

}  // namespace
}  // namespace orx
