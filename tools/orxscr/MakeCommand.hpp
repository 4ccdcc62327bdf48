#pragma once

#include <span>
#include <string_view>

namespace orx::orxscr {

// orxscr make [--background N] [--no-blink] PICTURE OUT.SCR: a PNG or JPEG picture, or ANSI art,
// drawn on the 80x25 screen and written as a screen image file. The exit status.
int makeCommand(std::span<const std::string_view> arguments);

}  // namespace orx::orxscr
