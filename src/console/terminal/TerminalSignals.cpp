#include "console/terminal/TerminalSignals.hpp"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "console/posix/LastWords.hpp"

namespace orx {

namespace {

// The one place that holds the terminal the handlers act on.
std::atomic<TerminalSignalTarget*> activeTerminal{nullptr};

// The signals by which someone ends the program, as against its own faults.
bool comesFromOutside(int signalNumber) {
  return signalNumber == SIGTERM || signalNumber == SIGHUP || signalNumber == SIGINT || signalNumber == SIGQUIT;
}

void handleSignal(int signalNumber) {
  const int savedErrno = errno;
  TerminalSignalTarget* terminal = activeTerminal.load();
  if (signalNumber == SIGWINCH) {
    if (terminal != nullptr) terminal->noteResize();
  } else if (signalNumber == SIGTSTP) {
    if (terminal != nullptr) {
      terminal->stopProcess();
    } else {
      kill(getpid(), SIGSTOP);
    }
  } else {
    if (terminal != nullptr) terminal->restore();
    if (comesFromOutside(signalNumber)) sayLastWords(signalNumber);
    // SA_RESETHAND has put the default action back; the signal is delivered when the handler returns.
    raise(signalNumber);
  }
  errno = savedErrno;
}

void restoreActiveTerminal() {
  if (TerminalSignalTarget* terminal = activeTerminal.load()) terminal->restore();
}

}  // namespace

void installTerminalSignalHandlers(TerminalSignalTarget& terminal) {
  static const bool exitHookInstalled = std::atexit(restoreActiveTerminal) == 0;
  (void)exitHookInstalled;
  activeTerminal = &terminal;
  struct sigaction action {};
  action.sa_handler = handleSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;
  for (const int signalNumber : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
    sigaction(signalNumber, &action, nullptr);
  }
  struct sigaction redraw {};
  redraw.sa_handler = handleSignal;
  sigemptyset(&redraw.sa_mask);
  redraw.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &redraw, nullptr);
  sigaction(SIGTSTP, &redraw, nullptr);
}

void releaseTerminalSignalHandlers(TerminalSignalTarget& terminal) {
  TerminalSignalTarget* expected = &terminal;
  activeTerminal.compare_exchange_strong(expected, nullptr);
}

}  // namespace orx
