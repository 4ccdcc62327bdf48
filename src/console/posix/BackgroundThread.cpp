/*
 * Adds six signals to the calling thread's mask on construction and restores the saved mask on
 * destruction, so nested blocks must end in reverse order.
 */
#include "console/posix/BackgroundThread.hpp"

#include <pthread.h>

namespace orx {

OutsideSignalsBlocked::OutsideSignalsBlocked() {
  sigset_t outside;
  sigemptyset(&outside);
  for (const int signalNumber : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGWINCH, SIGTSTP}) sigaddset(&outside, signalNumber);
  pthread_sigmask(SIG_BLOCK, &outside, &previousMask_);
}

OutsideSignalsBlocked::~OutsideSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr); }

}  // namespace orx
