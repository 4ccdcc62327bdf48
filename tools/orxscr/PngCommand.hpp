#pragma once

#include <span>
#include <string_view>

namespace orx::orxscr {

// orxscr png FILE.SCR OUT.png: draws a screen image file as orxterm's window shows it into a PNG
// picture. The exit status.
int pngCommand(std::span<const std::string_view> arguments);

}  // namespace orx::orxscr
