/*
 * Checks the translation from SDL's key presses and text to the console's keys on plain values,
 * with no window opened. A press means one of three things: a key, a command for the window
 * itself, or nothing yet because its character comes as text. meaningOfKeyPress() decides which,
 * and keysOfText() turns the text into keys, so the two must agree on who delivers a character or
 * it would come twice or not at all. The last test takes editing keys with their modifiers to
 * their codes and back.
 */
#include "console/window/WindowKeys.hpp"

#include <gtest/gtest.h>

#include <string>

namespace orx {
namespace {

// Builds the press as SDL would report it. Cases with digits also give the scancode, the key's
// place on the keyboard; in the others it stays unknown, so their meaning has to come from the key
// code and modifiers.
SDL_Keysym press(SDL_Keycode key, std::uint16_t modifiers = KMOD_NONE, SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN) {
  SDL_Keysym keysym{};
  keysym.sym = key;
  keysym.mod = modifiers;
  keysym.scancode = scancode;
  return keysym;
}

struct PressCase {
  const char* name;
  SDL_Keysym press;
  KeyPressMeaning meaning;
};

// The empty alternative: the press gives no key by itself. It stands for typed characters, which
// arrive in a text event, and also for Shift alone, after which no text comes.
const KeyPressMeaning comesAsText = std::monostate{};

// Ctrl with a letter gives the letter's place in the alphabet, with or without Shift: C is 3 and Z
// is 26. Alt with a digit counts along the keyboard's row, from 120 for 1 to 129 for 0. Right Alt
// alone counts as Alt, but right Alt with left Ctrl is how AltGr arrives, and that must type; left
// Alt with Ctrl on Delete is Ctrl's. Num Lock decides whether a keypad 8 types or means Up.
const PressCase pressCases[] = {
    {"Enter", press(SDLK_RETURN), Key::character(13)},
    {"KeypadEnter", press(SDLK_KP_ENTER, KMOD_NUM), Key::character(13)},
    {"CtrlEnterIsLineFeed", press(SDLK_RETURN, KMOD_LCTRL), Key::character(10)},
    {"Backspace", press(SDLK_BACKSPACE), Key::character(8)},
    {"Tab", press(SDLK_TAB), Key::character(9)},
    {"ShiftTab", press(SDLK_TAB, KMOD_LSHIFT), Key::extended(extendedCode::shiftTab)},
    {"Esc", press(SDLK_ESCAPE), Key::character(27)},
    {"Delete", press(SDLK_DELETE), Key::extended(extendedCode::del)},
    {"Insert", press(SDLK_INSERT), Key::extended(extendedCode::insert)},
    {"Home", press(SDLK_HOME), Key::extended(extendedCode::home)},
    {"End", press(SDLK_END), Key::extended(extendedCode::end)},
    {"Up", press(SDLK_UP), Key::extended(extendedCode::up)},
    {"Down", press(SDLK_DOWN), Key::extended(extendedCode::down)},
    {"Left", press(SDLK_LEFT), Key::extended(extendedCode::left)},
    {"Right", press(SDLK_RIGHT), Key::extended(extendedCode::right)},
    {"ShiftLeaveLeftAsItIs", press(SDLK_LEFT, KMOD_RSHIFT), Key::extended(extendedCode::left)},
    {"CtrlLeft", press(SDLK_LEFT, KMOD_LCTRL), Key::extended(extendedCode::ctrlLeft)},
    {"CtrlRight", press(SDLK_RIGHT, KMOD_RCTRL), Key::extended(extendedCode::ctrlRight)},
    {"CtrlEnd", press(SDLK_END, KMOD_LCTRL), Key::extended(extendedCode::ctrlEnd)},
    {"AltUp", press(SDLK_UP, KMOD_LALT), Key::extended(152)},
    {"CtrlWinsOverAlt", press(SDLK_DELETE, KMOD_LCTRL | KMOD_LALT), Key::extended(147)},
    {"PageUp", press(SDLK_PAGEUP), Key::extended(extendedCode::pageUp)},
    {"PageDown", press(SDLK_PAGEDOWN), Key::extended(extendedCode::pageDown)},
    {"CtrlPageDown", press(SDLK_PAGEDOWN, KMOD_LCTRL), Key::extended(extendedCode::ctrlPageDown)},
    {"F1", press(SDLK_F1), Key::extended(extendedCode::f1)},
    {"F10", press(SDLK_F10), Key::extended(extendedCode::f10)},
    {"ShiftF1", press(SDLK_F1, KMOD_LSHIFT), Key::extended(84)},
    {"CtrlF5", press(SDLK_F5, KMOD_LCTRL), Key::extended(98)},
    {"AltF10", press(SDLK_F10, KMOD_LALT), Key::extended(113)},
    {"F11", press(SDLK_F11), Key::extended(extendedCode::f11)},
    {"F12", press(SDLK_F12), Key::extended(extendedCode::f12)},
    {"ShiftF12", press(SDLK_F12, KMOD_LSHIFT), Key::extended(136)},
    {"CtrlF11", press(SDLK_F11, KMOD_LCTRL), Key::extended(137)},
    {"AltF12", press(SDLK_F12, KMOD_LALT), Key::extended(140)},
    {"KeypadWithoutNumLockIsTheEditingBlock", press(SDLK_KP_8), Key::extended(extendedCode::up)},
    {"KeypadPeriodWithoutNumLockIsDelete", press(SDLK_KP_PERIOD), Key::extended(extendedCode::del)},
    {"KeypadWithNumLockTypes", press(SDLK_KP_8, KMOD_NUM), comesAsText},
    {"AltLetter", press(SDLK_x, KMOD_LALT), Key::extended(extendedCode::altLetter('X'))},
    {"AltShiftLetter", press(SDLK_q, KMOD_LALT | KMOD_LSHIFT), Key::extended(16)},
    {"AltDigit", press(SDLK_1, KMOD_LALT, SDL_SCANCODE_1), Key::extended(120)},
    {"AltZero", press(SDLK_0, KMOD_RALT, SDL_SCANCODE_0), Key::extended(129)},
    {"CtrlC", press(SDLK_c, KMOD_LCTRL), Key::character(3)},
    {"CtrlA", press(SDLK_a, KMOD_RCTRL), Key::character(1)},
    {"CtrlZ", press(SDLK_z, KMOD_LCTRL | KMOD_LSHIFT), Key::character(26)},
    {"Ctrl2", press(SDLK_2, KMOD_LCTRL, SDL_SCANCODE_2), Key::extended(extendedCode::ctrl2)},
    {"Pause", press(SDLK_PAUSE), Key::ctrlBreak()},
    {"CtrlPause", press(SDLK_PAUSE, KMOD_LCTRL), Key::ctrlBreak()},
    {"LetterTypes", press(SDLK_a), comesAsText},
    {"ShiftedLetterTypes", press(SDLK_a, KMOD_LSHIFT), comesAsText},
    {"SpaceTypes", press(SDLK_SPACE), comesAsText},
    {"AltGrTypes", press(SDLK_q, KMOD_RALT | KMOD_LCTRL), comesAsText},
    {"ModeSwitchTypes", press(SDLK_e, KMOD_MODE), comesAsText},
    {"ShiftAloneIsNothing", press(SDLK_LSHIFT, KMOD_LSHIFT), comesAsText},
    {"AltEnterSwitchesTheScreen", press(SDLK_RETURN, KMOD_LALT), WindowCommand::toggleFullScreen},
    {"AltKeypadEnterToo", press(SDLK_KP_ENTER, KMOD_RALT), WindowCommand::toggleFullScreen},
    {"PrintScreenStaysInTheWindow", press(SDLK_PRINTSCREEN), WindowCommand::printScreen},
};

class KeyPressCase : public ::testing::TestWithParam<PressCase> {};

// The variants are equal only if they hold the same alternative with the same value, so a key in
// place of a window command fails too.
TEST_P(KeyPressCase, MeansThePcKey) { EXPECT_EQ(meaningOfKeyPress(GetParam().press), GetParam().meaning); }

INSTANTIATE_TEST_SUITE_P(Presses, KeyPressCase, ::testing::ValuesIn(pressCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(KeysOfText, TypesCodePage437AndDropsWhatItLacks) {
  const std::vector<Key> expected = {Key::character('A'), Key::character('z'), Key::character(0x82),
                                     Key::character(0x9C), Key::character(0xE1), Key::character('!')};
  // The euro sign takes three bytes and the emoji four, and code page 437 has neither. Both must
  // be skipped whole, so that no stray keys come from their bytes and the '!' behind them still
  // arrives.
  EXPECT_EQ(keysOfText("Az\xC3\xA9\xC2\xA3\xC3\x9F\xE2\x82\xAC\xF0\x9F\x98\x80!"), expected);  // A z é £ ß € 😀 !
}

TEST(KeysOfText, BrokenUtf8IsDropped) {
  EXPECT_EQ(keysOfText("\xC3"), std::vector<Key>{});
  // A three-byte character broken off after two bytes must not swallow the letter that follows.
  // The literal is split because A is a hex digit and would otherwise be read as part of the
  // escape; the b in the next line likewise.
  EXPECT_EQ(keysOfText("\xE2\x82" "A"), std::vector<Key>{Key::character('A')});
  // 0x80 is a continuation byte with nothing to continue, and 0xFF does not occur in UTF-8 at all.
  EXPECT_EQ(keysOfText("\x80\xFF" "b"), std::vector<Key>{Key::character('b')});
}

TEST(ModifiedKeys, EveryEditingKeyCodeLeadsBackToItsKey) {
  // Counts through the enumeration by value, so it relies on there being no gaps and on f12 being
  // the last key; one added after it would go untested.
  for (int key = 0; key <= static_cast<int>(EditingKey::f12); ++key) {
    for (const KeyModifier modifier : {KeyModifier::none, KeyModifier::shift, KeyModifier::ctrl, KeyModifier::alt}) {
      const ModifiedKey modified{static_cast<EditingKey>(key), modifier};
      const Key pc = pcKeyOf(modified);
      const auto back = modifiedKeyOf(pc.code);
      ASSERT_TRUE(back.has_value()) << key;
      // The modifier is not compared, because several can share a code: Shift+Left gives the same
      // key as Left, so the way back cannot tell them apart. It is enough that the result has the
      // same key and leads to the same code.
      EXPECT_EQ(pcKeyOf(*back), pc) << key;
      EXPECT_EQ(back->key, modified.key) << key;
    }
  }
  // The codes of Alt with a letter belong to no editing key, so the way back must come out empty.
  EXPECT_FALSE(modifiedKeyOf(extendedCode::altLetter('A')).has_value());
}

}  // namespace
}  // namespace orx
