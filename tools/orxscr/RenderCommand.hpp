#pragma once

#include <span>
#include <string_view>

// orxscr render TAKE.cast OUT [options]: the footage of a recording. The arguments after "render";
// returns the exit status.
int renderFootage(std::span<const std::string_view> arguments);
