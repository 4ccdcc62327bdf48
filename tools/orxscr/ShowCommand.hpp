#pragma once

#include <span>
#include <string_view>

namespace orx::orxscr {

// orxscr show [--no-wait] FILE.SCR: draws a screen image file in this terminal. The exit status.
int showCommand(std::span<const std::string_view> arguments);

}  // namespace orx::orxscr
