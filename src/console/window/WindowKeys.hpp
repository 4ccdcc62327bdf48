#pragma once

// How the window's keyboard events become the console's keys. A key that types a character comes as
// text input (SDL_TEXTINPUT); every other key, and every key held with Ctrl or Alt, comes as a key
// press (SDL_KEYDOWN). A press that gives a key of its own takes the place of any text it also types,
// so no key arrives twice.

#include <SDL_keyboard.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "console/Key.hpp"

namespace orx {

// The keys whose PC code changes with Shift, Ctrl and Alt.
enum class EditingKey : std::uint8_t {
  up, down, left, right, home, end, pageUp, pageDown, insert, del,
  f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
};
// The one modifier that counts for a PC code: Ctrl wins over Alt over Shift.
enum class KeyModifier : std::uint8_t { none, shift, ctrl, alt };

struct ModifiedKey {
  EditingKey key;
  KeyModifier modifier = KeyModifier::none;
  bool operator==(const ModifiedKey&) const = default;
};

// The PC key of an editing key held with a modifier (Ctrl+Left is 115, Shift+F1 84, Alt+F12 140).
Key pcKeyOf(ModifiedKey key);
// The editing key that gives this extended code, for passing keys on to a command; none for the codes
// of other keys. Where Shift leaves a code as it is, the code is taken as unmodified.
std::optional<ModifiedKey> modifiedKeyOf(std::uint8_t extendedCode);

// What the window does on its own rather than pass on: Alt+Enter switches between window and full
// screen; Print Screen takes a picture of the window.
enum class WindowCommand : std::uint8_t { toggleFullScreen, printScreen };

// What a key press means: a key for the console, a command of the window, or nothing (the key types
// its character as text input, or the console has no code for it, as for Shift alone).
using KeyPressMeaning = std::variant<std::monostate, Key, WindowCommand>;
KeyPressMeaning meaningOfKeyPress(const SDL_Keysym& press);

// The keys of typed text (UTF-8): one for each character that code page 437 has; the others are
// dropped.
std::vector<Key> keysOfText(std::string_view utf8);

}  // namespace orx
