/*
 * Checks terminalErasesInBackgroundColour against a table of terminal names, in which an unknown,
 * an empty and a null name must all give false.
 */
#include "console/terminal/TerminalCapabilities.hpp"

#include <gtest/gtest.h>

namespace orx {
namespace {

TEST(TerminalCapabilities, BackgroundColourEraseComesFromTheTerminfoEntryAndIsAbsentForAnUnknownTerminal) {
  struct Case {
    const char* terminal;
    bool erases;
  };
  for (const Case& c : {Case{"xterm-256color", true}, Case{"linux", true}, Case{"screen-256color", false},
                        Case{"screen", false}, Case{"tmux-256color", false}, Case{"no-such-terminal", false},
                        Case{"", false}, Case{nullptr, false}}) {
    // The name tells the failing case apart; the null one prints as "none".
    EXPECT_EQ(terminalErasesInBackgroundColour(c.terminal), c.erases) << (c.terminal ? c.terminal : "none");
  }
}

}  // namespace
}  // namespace orx
