#pragma once

#include <signal.h>

#include <thread>
#include <utility>

namespace orx {

// Blocks, on the calling thread and for its lifetime, the signals that come from outside the program:
// termination, hang-up, the keyboard's interrupt and quit, resize and stop.
class OutsideSignalsBlocked {
 public:
  OutsideSignalsBlocked();
  ~OutsideSignalsBlocked();
  OutsideSignalsBlocked(const OutsideSignalsBlocked&) = delete;
  OutsideSignalsBlocked& operator=(const OutsideSignalsBlocked&) = delete;

 private:
  sigset_t previousMask_;
};

// Starts a helper thread (tone clock, audio, soft blink) that never takes the signals from outside:
// they reach the flow's thread, so their handlers give the terminal back while that thread is
// stopped, not while it goes on drawing beside them.
template <typename Body>
std::thread startBackgroundThread(Body&& body) {
  const OutsideSignalsBlocked blocked;  // a new thread inherits the mask of the thread that starts it
  return std::thread(std::forward<Body>(body));
}

}  // namespace orx
