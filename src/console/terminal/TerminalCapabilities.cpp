#include "console/terminal/TerminalCapabilities.hpp"

// The terminfo database is read through ncurses, so that its search rules (TERMINFO, TERMINFO_DIRS,
// ~/.terminfo, the system's folders, hashed databases) are the ones every other program here follows.
// term.h defines macros with common names: it comes last and stays in this file.
#include <curses.h>
#include <term.h>

namespace orx {

bool terminalErasesInBackgroundColour(const char* terminalName) {
  if (terminalName == nullptr || *terminalName == '\0') return false;
  TERMINAL* const previous = cur_term;  // none, unless a library of the process set one up
  int error = 0;
  // No descriptor: the entry is only read, the terminal's modes are left alone.
  if (setupterm(terminalName, -1, &error) != OK) return false;
  const bool erases = tigetflag("bce") > 0;
  del_curterm(set_curterm(previous));
  return erases;
}

}  // namespace orx
