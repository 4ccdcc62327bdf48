#pragma once

#include <span>
#include <string_view>

namespace orx::orxscr {

// orxscr png [--look NAME] [--look-option NAME=VALUE]... [--size WxH] FILE.SCR OUT.png: draws a
// screen image file as orxterm's window shows it into a PNG picture, in one of its looks and at a
// size when asked. The exit status.
int pngCommand(std::span<const std::string_view> arguments);

}  // namespace orx::orxscr
