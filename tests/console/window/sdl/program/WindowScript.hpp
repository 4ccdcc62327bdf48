#pragma once

#include "console/Console.hpp"

namespace orx::testing {

// What the console does in the window under X: a coloured screen, a question, the answer shown, and a
// last wait for Enter. The test runs the same on fakes to know what the window must show.
void runWindowScript(Console& console);

}  // namespace orx::testing
