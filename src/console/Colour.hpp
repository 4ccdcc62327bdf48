#pragma once

#include <array>
#include <cstdint>

namespace orx {

// The 16 colours of the PC text palette by the numbers the console takes. A foreground 16 above a
// colour is the same colour blinking; a background or border of 8-15 shows as 0-7.
struct Colour {
  enum Number : int {
    Black,
    Blue,
    Green,
    Cyan,
    Red,
    Magenta,
    Brown,
    White,
    Grey,
    LightBlue,
    LightGreen,
    LightCyan,
    LightRed,
    LightMagenta,
    Yellow,
    BrightWhite,
  };
  static constexpr int blinking(Number colour) { return colour + 16; }
};

struct Rgb {
  std::uint8_t red = 0, green = 0, blue = 0;
  bool operator==(const Rgb&) const = default;
};

// How a VGA card shows the 16 colours; brown is 0xAA5500, not dark yellow.
inline constexpr std::array<Rgb, 16> vgaPalette = {{
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
}};

// A PC colour (0-15) as the ANSI colour index (0-15) that stands for it, and back: the PC orders its
// colour bits blue, green, red, ANSI red, green, blue, so the one swap of red and blue serves both ways.
constexpr int pcToAnsiColour(int colour) {
  constexpr std::array<int, 8> swappedRedAndBlue = {0, 4, 2, 6, 1, 5, 3, 7};
  return swappedRedAndBlue[static_cast<std::size_t>(colour & 7)] + (colour & 8);
}
constexpr int ansiToPcColour(int colour) { return pcToAnsiColour(colour); }

}  // namespace orx
