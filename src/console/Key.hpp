#pragma once

#include <cstdint>

#include "console/AsciiCase.hpp"

namespace orx {

// One key of the PC keyboard as the console's key source delivers it: a key with a character code
// (code page 437 byte, Ctrl+letter as 1-26, Enter 13, Backspace 8, Tab 9, Esc 27, Ctrl+J 10), a key
// known only by its extended code (the standard PC scan code: Up 72, F1 59, ...), or Ctrl+Break.
struct Key {
  enum class Type : std::uint8_t { character, extended, ctrlBreak };

  Type type = Type::character;
  std::uint8_t code = 0;

  static constexpr Key character(std::uint8_t code) { return {Type::character, code}; }
  static constexpr Key extended(std::uint8_t code) { return {Type::extended, code}; }
  static constexpr Key ctrlBreak() { return {Type::ctrlBreak, 0}; }

  bool operator==(const Key&) const = default;
};

// Extended codes of the keys without a character code.
namespace extendedCode {
inline constexpr std::uint8_t ctrl2 = 3;
inline constexpr std::uint8_t shiftTab = 15;
inline constexpr std::uint8_t f1 = 59;  // F1 to F10 are 59 to 68
inline constexpr std::uint8_t f10 = 68;
inline constexpr std::uint8_t home = 71;
inline constexpr std::uint8_t up = 72;
inline constexpr std::uint8_t pageUp = 73;
inline constexpr std::uint8_t left = 75;
inline constexpr std::uint8_t right = 77;
inline constexpr std::uint8_t end = 79;
inline constexpr std::uint8_t down = 80;
inline constexpr std::uint8_t pageDown = 81;
inline constexpr std::uint8_t insert = 82;
inline constexpr std::uint8_t del = 83;
inline constexpr std::uint8_t ctrlLeft = 115;
inline constexpr std::uint8_t ctrlRight = 116;
inline constexpr std::uint8_t ctrlEnd = 117;
inline constexpr std::uint8_t ctrlPageDown = 118;
inline constexpr std::uint8_t ctrlHome = 119;
inline constexpr std::uint8_t f11 = 133;
inline constexpr std::uint8_t f12 = 134;

// Alt+letter gives the letter key's code: Q to P 16-25, A to L 30-38, Z to M 44-50. 0 for a non-letter.
constexpr std::uint8_t altLetter(char letter) {
  constexpr const char* rows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
  constexpr std::uint8_t firstCodes[] = {16, 30, 44};
  const char upper = asciiUpperCase(letter);
  for (int row = 0; row < 3; ++row) {
    for (int i = 0; rows[row][i] != '\0'; ++i) {
      if (rows[row][i] == upper) return static_cast<std::uint8_t>(firstCodes[row] + i);
    }
  }
  return 0;
}
}  // namespace extendedCode

// A key of the editing block or a function key, whose PC code changes with Shift, Ctrl and Alt (of
// these, the one that counts is Ctrl over Alt over Shift).
struct ModifiableKey {
  std::uint8_t plain, shifted, controlled, alternate;
};

namespace modifiableKey {
inline constexpr ModifiableKey up{extendedCode::up, extendedCode::up, 141, 152};
inline constexpr ModifiableKey down{extendedCode::down, extendedCode::down, 145, 160};
inline constexpr ModifiableKey left{extendedCode::left, extendedCode::left, extendedCode::ctrlLeft, 155};
inline constexpr ModifiableKey right{extendedCode::right, extendedCode::right, extendedCode::ctrlRight, 157};
inline constexpr ModifiableKey home{extendedCode::home, extendedCode::home, extendedCode::ctrlHome, 151};
inline constexpr ModifiableKey end{extendedCode::end, extendedCode::end, extendedCode::ctrlEnd, 159};
inline constexpr ModifiableKey pageUp{extendedCode::pageUp, extendedCode::pageUp, 132, 153};
inline constexpr ModifiableKey pageDown{extendedCode::pageDown, extendedCode::pageDown, extendedCode::ctrlPageDown,
                                        161};
inline constexpr ModifiableKey insert{extendedCode::insert, extendedCode::insert, 146, 162};
inline constexpr ModifiableKey del{extendedCode::del, extendedCode::del, 147, 163};

// F1 to F12: F1-F10 shift by 25 (Shift), 35 (Ctrl), 45 (Alt); F11 and F12 have codes of their own.
constexpr ModifiableKey function(int number) {
  if (number <= 10) {
    const auto plain = static_cast<std::uint8_t>(extendedCode::f1 + number - 1);
    return {plain, static_cast<std::uint8_t>(plain + 25), static_cast<std::uint8_t>(plain + 35),
            static_cast<std::uint8_t>(plain + 45)};
  }
  const auto offset = static_cast<std::uint8_t>(number - 11);
  return {static_cast<std::uint8_t>(extendedCode::f11 + offset), static_cast<std::uint8_t>(135 + offset),
          static_cast<std::uint8_t>(137 + offset), static_cast<std::uint8_t>(139 + offset)};
}
}  // namespace modifiableKey

}  // namespace orx
