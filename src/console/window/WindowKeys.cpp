/*
 * Translates SDL key presses and typed text into the console's keys. A press is reduced to one
 * modifier and then tried against the window's commands, the editing keys, the control keys and
 * the Ctrl or Alt combinations, and the first match wins. A press that matches none yields
 * nothing, which leaves its character to the text path, where UTF-8 is decoded and mapped to code
 * page 437. One table of codes serves both directions between editing keys and extended codes.
 */
#include "console/window/WindowKeys.hpp"

#include <array>

#include "console/posix/Cp437.hpp"

namespace orx {

namespace {

// In the order of EditingKey.
constexpr std::array<ModifiableKey, 22> editingKeyCodes = {{
    modifiableKey::up, modifiableKey::down, modifiableKey::left, modifiableKey::right,
    modifiableKey::home, modifiableKey::end, modifiableKey::pageUp, modifiableKey::pageDown,
    modifiableKey::insert, modifiableKey::del,
    modifiableKey::function(1), modifiableKey::function(2), modifiableKey::function(3), modifiableKey::function(4),
    modifiableKey::function(5), modifiableKey::function(6), modifiableKey::function(7), modifiableKey::function(8),
    modifiableKey::function(9), modifiableKey::function(10), modifiableKey::function(11), modifiableKey::function(12),
}};

std::uint8_t codeWith(const ModifiableKey& codes, KeyModifier modifier) {
  switch (modifier) {
    case KeyModifier::shift: return codes.shifted;
    case KeyModifier::ctrl: return codes.controlled;
    case KeyModifier::alt: return codes.alternate;
    case KeyModifier::none: break;
  }
  return codes.plain;
}

// AltGr types characters: it is not Alt, and a character typed with it is not Ctrl+character either
// (some systems report AltGr as Ctrl+Alt).
bool altGrHeld(std::uint16_t modifiers) {
  return (modifiers & KMOD_MODE) != 0 || ((modifiers & KMOD_RALT) != 0 && (modifiers & KMOD_LCTRL) != 0);
}

// AltGr is tested first, since its bits would otherwise count as Ctrl or Alt. After that the order
// of the tests is the precedence: Ctrl+Shift counts as Ctrl. Right Alt without left Ctrl or the
// mode bit is still plain Alt.
KeyModifier modifierOf(std::uint16_t modifiers) {
  if (altGrHeld(modifiers)) return KeyModifier::none;
  if ((modifiers & KMOD_CTRL) != 0) return KeyModifier::ctrl;
  if ((modifiers & KMOD_ALT) != 0) return KeyModifier::alt;
  if ((modifiers & KMOD_SHIFT) != 0) return KeyModifier::shift;
  return KeyModifier::none;
}

std::optional<EditingKey> editingKeyOf(SDL_Keycode key, std::uint16_t modifiers) {
  switch (key) {
    case SDLK_UP: return EditingKey::up;
    case SDLK_DOWN: return EditingKey::down;
    case SDLK_LEFT: return EditingKey::left;
    case SDLK_RIGHT: return EditingKey::right;
    case SDLK_HOME: return EditingKey::home;
    case SDLK_END: return EditingKey::end;
    case SDLK_PAGEUP: return EditingKey::pageUp;
    case SDLK_PAGEDOWN: return EditingKey::pageDown;
    case SDLK_INSERT: return EditingKey::insert;
    case SDLK_DELETE: return EditingKey::del;
    default: break;
  }
  // Works because F1 to F12 are consecutive both in SDL's keycodes and in EditingKey: F5 is f1 +
  // 4.
  if (key >= SDLK_F1 && key <= SDLK_F12) {
    return static_cast<EditingKey>(static_cast<int>(EditingKey::f1) + (key - SDLK_F1));
  }
  // The keypad without Num Lock is the editing block, as on the PC; with it, it types digits.
  if ((modifiers & KMOD_NUM) == 0) {
    switch (key) {
      case SDLK_KP_8: return EditingKey::up;
      case SDLK_KP_2: return EditingKey::down;
      case SDLK_KP_4: return EditingKey::left;
      case SDLK_KP_6: return EditingKey::right;
      case SDLK_KP_7: return EditingKey::home;
      case SDLK_KP_1: return EditingKey::end;
      case SDLK_KP_9: return EditingKey::pageUp;
      case SDLK_KP_3: return EditingKey::pageDown;
      case SDLK_KP_0: return EditingKey::insert;
      case SDLK_KP_PERIOD: return EditingKey::del;
      default: break;
    }
  }
  // Keypad digits end here while Num Lock is on, so without Ctrl or Alt the digit arrives as text
  // input instead.
  return std::nullopt;
}

// The keys that never type text, whatever the modifiers.
std::optional<Key> controlKeyOf(const SDL_Keysym& press, KeyModifier modifier) {
  switch (press.sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return Key::character(modifier == KeyModifier::ctrl ? 10 : 13);
    case SDLK_BACKSPACE: return Key::character(8);
    case SDLK_TAB: return modifier == KeyModifier::shift ? Key::extended(extendedCode::shiftTab) : Key::character(9);
    case SDLK_ESCAPE: return Key::character(27);
    case SDLK_PAUSE: return Key::ctrlBreak();
    default: break;
  }
  // The physical key counts as well, for a press whose keycode is not SDLK_PAUSE.
  if (press.scancode == SDL_SCANCODE_PAUSE) return Key::ctrlBreak();
  return std::nullopt;
}

// Ctrl with a key that types: the control codes of the PC keyboard.
std::optional<Key> controlledCharacterOf(const SDL_Keysym& press) {
  // Letters go by keycode and so follow the keyboard layout: Ctrl+C gives 3, Ctrl+Z 26. The keys
  // below go by scancode, that is by their position, whatever character the layout puts there.
  if (press.sym >= SDLK_a && press.sym <= SDLK_z) return Key::character(static_cast<std::uint8_t>(press.sym - SDLK_a + 1));
  switch (press.scancode) {
    case SDL_SCANCODE_2: return Key::extended(extendedCode::ctrl2);
    case SDL_SCANCODE_6: return Key::character(30);
    case SDL_SCANCODE_MINUS: return Key::character(31);
    case SDL_SCANCODE_LEFTBRACKET: return Key::character(27);
    case SDL_SCANCODE_BACKSLASH: return Key::character(28);
    case SDL_SCANCODE_RIGHTBRACKET: return Key::character(29);
    default: return std::nullopt;
  }
}

// Alt with a letter gives the letter key's code; Alt with a digit of the top row 120 (1) to 129 (0).
std::optional<Key> alternateCharacterOf(const SDL_Keysym& press) {
  if (press.sym >= SDLK_a && press.sym <= SDLK_z) {
    return Key::extended(extendedCode::altLetter(static_cast<char>(press.sym)));
  }
  // Scancodes run 1 to 9 and then 0, the order the codes need; by keycode 0 would come before 1.
  if (press.scancode >= SDL_SCANCODE_1 && press.scancode <= SDL_SCANCODE_0) {
    return Key::extended(static_cast<std::uint8_t>(120 + (press.scancode - SDL_SCANCODE_1)));
  }
  return std::nullopt;
}

// One character of UTF-8 from the front of `text`, which it leaves after it; U+FFFD for a broken one.
char32_t takeUtf8Character(std::string_view& text) {
  // The text must not be empty; keysOfText checks that before each call.
  const auto lead = static_cast<unsigned char>(text[0]);
  int length = 1;
  char32_t character = lead;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    character = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    character = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    character = lead & 0x07;
  } else if (lead >= 0x80) {
    text.remove_prefix(1);
    return U'\uFFFD';
  }
  for (int i = 1; i < length; ++i) {
    // Only the bytes before the offending one are dropped, so that one starts the next character:
    // C3 41 gives U+FFFD and then A. Text that ends too early is handled the same way.
    if (static_cast<std::size_t>(i) >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      text.remove_prefix(static_cast<std::size_t>(i));
      return U'\uFFFD';
    }
    // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes 3 * 64 + 0x29 = 0xE9.
    character = (character << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
  }
  text.remove_prefix(static_cast<std::size_t>(length));
  return character;
}

}  // namespace

Key pcKeyOf(ModifiedKey key) {
  // The enumerator's value is the index, so a key added to EditingKey needs its codes at the same
  // place in the table.
  return Key::extended(codeWith(editingKeyCodes[static_cast<std::size_t>(key.key)], key.modifier));
}

std::optional<ModifiedKey> modifiedKeyOf(std::uint8_t extendedCode) {
  for (std::size_t index = 0; index < editingKeyCodes.size(); ++index) {
    // The unmodified code is tried first, so a code that a key gives both with and without a
    // modifier comes back as unmodified.
    for (const KeyModifier modifier : {KeyModifier::none, KeyModifier::ctrl, KeyModifier::alt, KeyModifier::shift}) {
      if (codeWith(editingKeyCodes[index], modifier) == extendedCode) {
        return ModifiedKey{static_cast<EditingKey>(index), modifier};
      }
    }
  }
  return std::nullopt;
}

KeyPressMeaning meaningOfKeyPress(const SDL_Keysym& press) {
  const KeyModifier modifier = modifierOf(press.mod);
  if (press.sym == SDLK_PRINTSCREEN) return WindowCommand::printScreen;
  // Must come before controlKeyOf, which would turn Alt+Enter into a plain 13.
  if (modifier == KeyModifier::alt && (press.sym == SDLK_RETURN || press.sym == SDLK_KP_ENTER)) {
    return WindowCommand::toggleFullScreen;
  }
  if (const auto key = editingKeyOf(press.sym, press.mod)) return pcKeyOf({*key, modifier});
  if (const auto key = controlKeyOf(press, modifier)) return *key;
  if (modifier == KeyModifier::ctrl) {
    if (const auto key = controlledCharacterOf(press)) return *key;
  }
  if (modifier == KeyModifier::alt) {
    if (const auto key = alternateCharacterOf(press)) return *key;
  }
  // SdlWindow::run takes the text event that follows only after this result; after a key or
  // command it drops that text. AltGr combinations that type a character get here because their
  // modifier counts as none.
  return std::monostate{};
}

std::vector<Key> keysOfText(std::string_view utf8) {
  std::vector<Key> keys;
  // Ends for broken input too, as takeUtf8Character removes at least one byte per call.
  while (!utf8.empty()) {
    if (const auto glyph = unicodeToCp437(takeUtf8Character(utf8))) keys.push_back(Key::character(*glyph));
  }
  return keys;
}

}  // namespace orx
