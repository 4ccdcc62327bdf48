#include "WindowTestSupport.hpp"

#include <cstdlib>
#include <cmath>
#include <cstring>
#include <sstream>
#include <vector>

#include "console/Colour.hpp"
#include "console/window/LookRenderer.hpp"
#include "console/window/PictureLayout.hpp"

namespace orx {

void PrintTo(const Key& key, std::ostream* out) {
  switch (key.type) {
    case Key::Type::character: *out << "character " << int(key.code); break;
    case Key::Type::extended: *out << "extended " << int(key.code); break;
    case Key::Type::ctrlBreak: *out << "Ctrl+Break"; break;
  }
}

}  // namespace orx

namespace orx::testing {

namespace {

// Shades may differ by rounding in the smoothing (SDL's software stretch is up to 3 below).
constexpr int shadeTolerance = 4;

int channel(std::uint32_t pixel, int shift) { return static_cast<int>((pixel >> shift) & 0xFF); }

std::uint32_t rgbOf(Rgb colour) {
  return (std::uint32_t{colour.red} << 16) | (std::uint32_t{colour.green} << 8) | colour.blue;
}

std::string hex(std::uint32_t pixel) {
  std::ostringstream text;
  text << std::hex << pixel;
  return text.str();
}

}  // namespace

OffscreenVideo::OffscreenVideo() {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  // SDL's own drawing: the GL drivers leave memory behind when they are unloaded, which the leak check
  // would take for the window's. The window's drawing through GL is checked under X.
  setenv("SDL_RENDER_DRIVER", "software", 1);
  setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
}

SDL_Event keyDown(SDL_Keycode key, std::uint16_t modifiers, SDL_Scancode scancode) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.state = SDL_PRESSED;
  event.key.keysym.sym = key;
  event.key.keysym.mod = modifiers;
  event.key.keysym.scancode = scancode;
  return event;
}

SDL_Event textInput(const char* utf8) {
  SDL_Event event{};
  event.type = SDL_TEXTINPUT;
  std::strncpy(event.text.text, utf8, sizeof event.text.text - 1);
  return event;
}

const PsfFont& consoleFont() {
  static const PsfFont font = PsfFont::load(defaultFontFile());
  return font;
}

CellGrid sampleScreen() {
  CellGrid grid;
  const std::string title = "\xC9\xCD\xCD ORVALIS RECORDS \xCD\xCD\xBB";
  for (std::size_t i = 0; i < title.size(); ++i) {
    grid.at(1, static_cast<int>(i) + 1) = {static_cast<std::uint8_t>(title[i]), 0x1E};
  }
  for (int column = 1; column <= screenColumns; ++column) {
    grid.at(12, column) = {static_cast<std::uint8_t>('A' + column % 26), static_cast<std::uint8_t>(0x40 | (column % 16))};
    grid.at(25, column) = {0xDB, 0x0C};
  }
  grid.at(5, 10) = {'W', 0xCF};  // blinking bright white on red
  grid.at(5, 11) = {'!', 0x8E};  // blinking yellow on black
  return grid;
}

std::string differenceFromFrame(const Picture& shown, const WindowFrame& frame, int cellWidth, BlinkPhases phases,
                                const Look& look, int tolerance) {
  const TextRasterizer rasterizer(consoleFont(), cellWidth);
  const Picture screen = rasterizer.picture(frame.grid, frame.cursor, phases);
  const Rgb borderColour = vgaPalette[static_cast<std::size_t>(frame.border & 7)];
  if (!isSharp(look)) {
    const Picture expected = renderLook(look, screen, borderColour, shown.width, shown.height);
    // Drawn elsewhere (by the graphics card), a pixel may differ by the tolerance in each colour, and
    // one in a thousand by more: where the tube bends a glyph's edge, the card mixes the picture
    // once where the processor mixes it twice.
    std::size_t further = 0;
    std::size_t firstFurther = shown.pixels.size();
    for (std::size_t k = 0; k < shown.pixels.size(); ++k) {
      int largest = 0;
      for (const int shift : {16, 8, 0}) {
        largest = std::max(largest, std::abs(channel(shown.pixels[k], shift) - channel(expected.pixels[k], shift)));
      }
      if (largest > tolerance) {
        if (tolerance == 0 || further == 0) firstFurther = k;
        ++further;
        if (tolerance == 0) break;
      }
    }
    const bool fewEnough = tolerance > 0 && further * 1000 <= shown.pixels.size();
    if (further == 0 || fewEnough) return {};
    const std::size_t k = firstFurther;
    return std::to_string(further) + " pixels differ, the first " + std::to_string(k % static_cast<std::size_t>(shown.width)) +
           "," + std::to_string(k / static_cast<std::size_t>(shown.width)) + ": " + hex(shown.pixels[k]) + ", not " +
           hex(expected.pixels[k]);
  }
  const PictureLayout layout = layoutPicture(rasterizer.width(), rasterizer.height(), shown.width, shown.height);
  const int width = rasterizer.width() * layout.xFactor;
  const int height = rasterizer.height() * layout.yFactor;
  // The picture enlarged by whole factors, pixel for pixel.
  const auto enlargedAt = [&](int column, int row) {
    return screen.pixels[static_cast<std::size_t>(row / layout.yFactor * rasterizer.width() + column / layout.xFactor)];
  };
  const std::uint32_t border = rgbOf(borderColour);

  for (int y = 0; y < shown.height; ++y) {
    for (int x = 0; x < shown.width; ++x) {
      const std::uint32_t pixel = shown.pixels[static_cast<std::size_t>(y * shown.width + x)] & 0xFFFFFF;
      const bool inPicture =
          x >= layout.left && x < layout.left + layout.width && y >= layout.top && y < layout.top + layout.height;
      if (!inPicture) {
        if (pixel != border) return "border pixel " + std::to_string(x) + "," + std::to_string(y) + " is " + hex(pixel);
        continue;
      }
      // The pixel's centre in the enlarged picture, and the pixels around it that smoothing mixes.
      const double u = (x - layout.left + 0.5) * width / layout.width - 0.5;
      const double v = (y - layout.top + 0.5) * height / layout.height - 0.5;
      const int firstColumn = std::clamp(static_cast<int>(std::floor(u)), 0, width - 1);
      const int firstRow = std::clamp(static_cast<int>(std::floor(v)), 0, height - 1);
      for (const int shift : {16, 8, 0}) {
        int lowest = 255;
        int highest = 0;
        for (int row = firstRow; row <= std::min(firstRow + 1, height - 1); ++row) {
          for (int column = firstColumn; column <= std::min(firstColumn + 1, width - 1); ++column) {
            const int shade = channel(enlargedAt(column, row), shift);
            lowest = std::min(lowest, shade);
            highest = std::max(highest, shade);
          }
        }
        const int shade = channel(pixel, shift);
        if (shade < lowest - shadeTolerance || shade > highest + shadeTolerance) {
          return "picture pixel " + std::to_string(x) + "," + std::to_string(y) + " is " + hex(pixel) +
                 ", near the screen's pixel " + std::to_string(firstColumn / layout.xFactor) + "," +
                 std::to_string(firstRow / layout.yFactor) + " of " +
                 hex(enlargedAt(firstColumn, firstRow));
        }
      }
    }
  }
  return {};
}

}  // namespace orx::testing
