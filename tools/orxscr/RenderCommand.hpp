#pragma once

#include <span>
#include <string_view>

namespace orx::orxscr {

// orxscr render TAKE.cast OUT [options]: the footage of a recording. The arguments after "render";
// returns the exit status.
int renderCommand(std::span<const std::string_view> arguments);

}  // namespace orx::orxscr
