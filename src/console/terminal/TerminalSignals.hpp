#pragma once

namespace orx {

// What the signal handlers act on: the terminal in use.
class TerminalSignalTarget {
 public:
  virtual ~TerminalSignalTarget() = default;
  // Gives the terminal back. Safe in a signal handler.
  virtual void restore() = 0;
  // The terminal's size changed: redraw at the next wait. Safe in a signal handler.
  virtual void noteResize() = 0;
  // Stops the process with the terminal given back, and takes it back on continuing.
  virtual void stopProcess() = 0;
};

// Installs the handlers that give the terminal back on every way out: SIGTERM, SIGHUP, SIGINT and
// SIGQUIT, and the fatal SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT, restore the terminal and then
// raise the signal again with its default action (those from outside after the LastWords in force,
// see console/posix/LastWords.hpp); SIGWINCH redraws for the new size; SIGTSTP stops
// the program with the terminal given back until it continues; exit() restores. The back end's own
// threads block the signals from outside, so that these handlers run on the flow's thread.
// One terminal at a time: a later call replaces the earlier terminal.
void installTerminalSignalHandlers(TerminalSignalTarget& terminal);
// The terminal is going away: the handlers no longer act on it.
void releaseTerminalSignalHandlers(TerminalSignalTarget& terminal);

}  // namespace orx
