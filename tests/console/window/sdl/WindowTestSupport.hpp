#pragma once

// What the window tests share: a video driver without a display, the console font, a screen to show,
// and the check of a picture the window showed against the rasteriser's picture of the same frame.

#include <SDL.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "console/window/PsfFont.hpp"
#include "console/window/SdlWindow.hpp"
#include "console/window/TextRasterizer.hpp"

namespace orx {
// Names a key in a failed expectation.
void PrintTo(const Key& key, std::ostream* out);
}  // namespace orx

namespace orx::testing {

// Makes SDL draw off screen, in software, for the windows opened after it.
struct OffscreenVideo {
  OffscreenVideo();
};

// A key pressed, and text typed, as SDL reports them; for SDL_PushEvent.
SDL_Event keyDown(SDL_Keycode key, std::uint16_t modifiers = KMOD_NONE, SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN);
SDL_Event textInput(const char* utf8);

// The console font of the system, loaded once.
const PsfFont& consoleFont();

// A screen with colours, line-drawing characters, a blinking cell and a coloured row.
CellGrid sampleScreen();

// The first pixel of `shown` (a picture of a whole window) that cannot come from enlarging the
// rasteriser's picture of the frame and smoothing it into its place, or from the border colour around
// it, described; empty when there is none. A pixel smoothed between two of the picture's pixels may
// take any shade between theirs. With a look other than the sharp one, the picture is the look's of
// the frame, pixel for pixel, or within `tolerance` in each colour.
std::string differenceFromFrame(const Picture& shown, const WindowFrame& frame, int cellWidth, BlinkPhases phases,
                                const Look& look = {}, int tolerance = 0);

}  // namespace orx::testing
