/*
 * Tests the decoder that turns the bytes a terminal sends into keys. Time is passed in with each
 * call to feed and nextKey, so timeouts are tested with made-up moments and without sleeping. The
 * parameterised cases push a whole byte string through decodeAll and compare the full list of
 * keys. The timing tests feed pieces at chosen moments and look at what is held between them. The
 * last tests walk the decoder's own sequence table and check how a cursor report is told apart
 * from a key with the same bytes.
 */
#include "console/terminal/KeyDecoder.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace orx {
namespace {

using namespace std::chrono_literals;

constexpr Key character(std::uint8_t code) { return Key::character(code); }
constexpr Key extended(std::uint8_t code) { return Key::extended(code); }
// The cases below expect this one key for each sequence, invalid byte or character that the
// decoder cannot name, so unknown input is neither lost nor turned into text.
constexpr Key other = Key::extended(unrecognisedKeyCode);

// Every key complete in the bytes, once the Esc timeout has passed.
std::vector<Key> decodeAll(KeyDecoder& decoder, std::string_view bytes) {
  // Fed at 0 and asked at 1s, far past the escape timeout, so an unfinished sequence at the end
  // also comes out as a key instead of staying held.
  decoder.feed(bytes, 0ns);
  std::vector<Key> keys;
  while (const auto key = decoder.nextKey(1s)) keys.push_back(*key);
  return keys;
}

struct DecodeCase {
  const char* name;
  // A std::string with an explicit length can carry a zero byte; built from a plain literal, the
  // Ctrl+2 case would be empty.
  std::string bytes;
  std::vector<Key> keys;
};

class KeyDecoderCases : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(KeyDecoderCases, DecodesTheTerminalsBytes) {
  KeyDecoder decoder;
  EXPECT_EQ(decodeAll(decoder, GetParam().bytes), GetParam().keys);
}

using namespace extendedCode;

// The last argument names each test after its case, so names must be unique and made of letters
// and digits. Some literals are split, as in "\xAC" "a", because a hex escape swallows every hex
// digit that follows it. As an example of the modifiers, ESC [15~ is F5, code 63, while ESC [15;5~
// is the same key with Ctrl, code 98.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyDecoderCases,
    ::testing::Values(
        DecodeCase{"ControlBytes", std::string("\x08\x7f\r\t\n\x03\x01\x1a\x1c\x1d\x1e\x1f", 12),
                   {character(8), character(8), character(13), character(9), character(10), character(3),
                    character(1), character(26), character(28), character(29), character(30), character(31)}},
        DecodeCase{"NulIsCtrl2", std::string("\0", 1), {extended(ctrl2)}},
        DecodeCase{"AsciiText", "Ab 1~", {character('A'), character('b'), character(' '), character('1'), character('~')}},
        DecodeCase{"Utf8ToCodePage437", "\xC3\xA9\xE2\x95\x90\xC2\xA0\xCE\xB1",
                   {character(0x82), character(205), character(255), character(224)}},
        DecodeCase{"CharacterWithoutCodePage437Form", "\xE2\x82\xAC" "a", {other, character('a')}},
        DecodeCase{"LowGlyphsTypedAreNotCtrlKeys", "\xE2\x99\xA5", {other}},
        DecodeCase{"InvalidUtf8", "\xFF\x80" "a", {other, other, character('a')}},
        DecodeCase{"XtermArrows", "\x1b[A\x1b[B\x1b[C\x1b[D", {extended(up), extended(down), extended(right), extended(left)}},
        DecodeCase{"ApplicationArrows", "\x1bOA\x1bOB\x1bOC\x1bOD", {extended(up), extended(down), extended(right), extended(left)}},
        DecodeCase{"HomeAndEndInAllForms", "\x1b[H\x1b[F\x1bOH\x1bOF\x1b[1~\x1b[4~\x1b[7~\x1b[8~",
                   {extended(home), extended(end), extended(home), extended(end), extended(home), extended(end),
                    extended(home), extended(end)}},
        DecodeCase{"EditingKeys", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~",
                   {extended(insert), extended(del), extended(pageUp), extended(pageDown)}},
        DecodeCase{"FunctionKeysXterm", "\x1bOP\x1bOQ\x1bOR\x1bOS\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~",
                   {extended(59), extended(60), extended(61), extended(62), extended(63), extended(64), extended(65),
                    extended(66), extended(67), extended(68), extended(f11), extended(f12)}},
        DecodeCase{"FunctionKeysLinuxConsoleAndRxvt", "\x1b[[A\x1b[[B\x1b[[E\x1b[11~\x1b[14~",
                   {extended(59), extended(60), extended(63), extended(59), extended(62)}},
        DecodeCase{"ControlledMovementKeys", "\x1b[1;5D\x1b[1;5C\x1b[1;5H\x1b[1;5F\x1b[6;5~",
                   {extended(ctrlLeft), extended(ctrlRight), extended(ctrlHome), extended(ctrlEnd), extended(ctrlPageDown)}},
        DecodeCase{"RxvtModifiedKeys", "\x1bOd\x1bOc\x1b[7^\x1b[8^\x1b[6^\x1b[a\x1b[2$",
                   {extended(ctrlLeft), extended(ctrlRight), extended(ctrlHome), extended(ctrlEnd),
                    extended(ctrlPageDown), extended(up), extended(insert)}},
        DecodeCase{"ModifiedFunctionKeysAreNotPlain", "\x1b[1;2P\x1b[15;5~\x1b[24;3~\x1bO5P",
                   {extended(84), extended(98), extended(140), extended(94)}},
        DecodeCase{"ShiftedArrowIsTheArrow", "\x1b[1;2A", {extended(up)}},
        DecodeCase{"ShiftTab", "\x1b[Z\x1b\t", {extended(shiftTab), extended(shiftTab)}},
        DecodeCase{"AltLetterAndDigit", "\x1bq\x1b" "A\x1bm\x1b" "1\x1b" "0",
                   {extended(16), extended(30), extended(50), extended(120), extended(129)}},
        DecodeCase{"PauseIsCtrlBreak", "\x1b[P\x1b[57362u\x1b[57362;5u", {Key::ctrlBreak(), Key::ctrlBreak(), Key::ctrlBreak()}},
        DecodeCase{"UnknownSequenceIsOneKeyNotText", "\x1b[99~x\x1b[?1;2c\x1b[1;5Ey",
                   {other, character('x'), other, other, character('y')}},
        DecodeCase{"SequenceBrokenByControlByte", "\x1b[12\r", {other, character(13)}},
        DecodeCase{"EscEscIsEscThenTheSequence", "\x1b\x1b[A", {character(27), extended(up)}},
        DecodeCase{"LoneEscAfterTimeout", "\x1b", {character(27)}},
        DecodeCase{"EscOAfterTimeoutIsAltO", "\x1bO", {extended(24)}},
        DecodeCase{"IncompleteSequenceAfterTimeoutIsOneKey", "\x1b[1;5", {other}}),
    [](const ::testing::TestParamInfo<DecodeCase>& info) { return info.param.name; });

TEST(KeyDecoderTiming, HoldsAnEscapeUntilTheTimeoutThenGivesEscAndKeepsTheNextKey) {
  KeyDecoder decoder;
  decoder.feed("\x1b", 0ms);
  // Ten milliseconds after the Esc it may still be the start of a sequence, so there is no key
  // yet, only a time until which it is held.
  EXPECT_EQ(decoder.nextKey(10ms), std::nullopt);
  ASSERT_TRUE(decoder.heldUntil());
  EXPECT_EQ(*decoder.heldUntil(), KeyDecoder::escapeTimeout);
  // This bound also guards the steps below: the x fed at 100ms is past the timeout only while the
  // timeout is shorter than that.
  EXPECT_LE(KeyDecoder::escapeTimeout, 50ms);
  decoder.feed("x", 100ms);  // arrives long after the Esc: two keys, not Alt+X
  EXPECT_EQ(decoder.nextKey(100ms), Key::character(27));
  EXPECT_EQ(decoder.nextKey(100ms), Key::character('x'));
  EXPECT_EQ(decoder.heldUntil(), std::nullopt);
}

TEST(KeyDecoderTiming, JoinsASequenceSplitAcrossReadsWithinTheTimeout) {
  KeyDecoder decoder;
  decoder.feed("a\x1b", 0ms);
  EXPECT_EQ(decoder.nextKey(1ms), Key::character('a'));
  decoder.feed("[", 5ms);
  decoder.feed("1;5", 10ms);
  EXPECT_EQ(decoder.nextKey(20ms), std::nullopt);
  // The D completes ESC [1;5D, collected from four reads, as Ctrl+Left. E2 95 are the first two
  // bytes of a three-byte UTF-8 character, which 90 completes below as code 205.
  decoder.feed("D\xE2\x95", 20ms);
  EXPECT_EQ(decoder.nextKey(20ms), Key::extended(extendedCode::ctrlLeft));
  // The rest of the character came in this read: its timeout counts from here.
  EXPECT_EQ(decoder.heldUntil(), 20ms + KeyDecoder::escapeTimeout);
  decoder.feed("\x90", 30ms);
  EXPECT_EQ(decoder.nextKey(30ms), Key::character(205));
}

TEST(KeyDecoderTiming, ClearDropsKeysAndHeldBytes) {
  KeyDecoder decoder;
  // Two finished keys and an unfinished sequence; without clear, asking at 1s would give all of
  // them.
  decoder.feed("ab\x1b[", 0ms);
  decoder.clear();
  EXPECT_EQ(decoder.nextKey(1s), std::nullopt);
  EXPECT_EQ(decoder.heldUntil(), std::nullopt);
}

// The table of known sequences, each checked as the decoder meets it: its bytes give its key alone,
// and no sequence is the start of another, which would leave the decoder waiting for more.
TEST(KeySequenceTable, EveryEntryDecodesToItsKeyAndNoneStartsAnother) {
  const auto table = keySequenceTable();
  // With an empty table the loop would check nothing and the test would still pass.
  ASSERT_FALSE(table.empty());
  for (std::size_t i = 0; i < table.size(); ++i) {
    const KeySequence& entry = table[i];
    SCOPED_TRACE(::testing::PrintToString(entry.bytes));
    KeyDecoder decoder;
    EXPECT_EQ(decodeAll(decoder, entry.bytes), std::vector<Key>{entry.key});
    if (i + 1 < table.size()) {
      // Looking only at the next entry is enough when the entries are sorted by their bytes:
      // whatever starts with a given string then follows it directly, so a clash further down
      // would show up here as well.
      EXPECT_FALSE(table[i + 1].bytes.starts_with(entry.bytes));
    }
  }
}

TEST(KeySequenceTable, AnswerToACursorRequestIsAnEventOnlyWhenOneIsDue) {
  KeyDecoder decoder;
  // ESC [1;2R can mean Shift+F3 or a cursor at row 1, column 2. With no report expected it must be
  // the key.
  EXPECT_EQ(decodeAll(decoder, "\x1b[1;2R"), std::vector<Key>{Key::extended(86)});  // Shift+F3
  EXPECT_EQ(decoder.takeCursorReport(), std::nullopt);

  decoder.expectCursorReport();
  // One report is due, so the first match, 12;40, is taken out of the key stream and the later
  // 1;2R is Shift+F3 again. The keys typed around the report keep their order.
  EXPECT_EQ(decodeAll(decoder, "a\x1b[12;40Rb\x1b[1;2R"),
            (std::vector<Key>{Key::character('a'), Key::character('b'), Key::extended(86)}));
  EXPECT_EQ(decoder.takeCursorReport(), (CursorReport{12, 40}));
  // Taking the report empties it, so an old position cannot be mistaken for a new answer.
  EXPECT_EQ(decoder.takeCursorReport(), std::nullopt);
}

}  // namespace
}  // namespace orx
