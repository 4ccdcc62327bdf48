#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

#include "console/Platform.hpp"
#include "console/window/WakeSignal.hpp"

namespace orx {

// The keys the window's thread takes, waiting for the console's thread, and the window's closing,
// after which every wait ends at once with ProgramEnded, as at a hang-up. A descriptor polls readable while a key
// waits or once the queue is closed, for waiting on the keys together with other files.
class KeyQueue {
 public:
  void push(Key key);
  void close();
  bool closed() const;

  // The first waiting key, waiting for one as long as it takes (wait) or up to `idle` (poll); both
  // throw ProgramEnded once the queue is closed.
  Key wait();
  std::optional<Key> poll(std::chrono::milliseconds idle);
  // As poll(), also ended early by wake().
  std::optional<Key> waitFor(Nanoseconds timeout);
  void wake();
  void discard();
  int readyFd() const { return ready_.fd(); }

 private:
  // With the mutex held and a key waiting: takes it, and quiets the descriptor after the last.
  Key takeFirst();

  WakeSignal ready_;  // throws std::system_error when it cannot be made
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Key> keys_;
  bool closed_ = false;
  bool woken_ = false;  // a waitFor() is to end at once
};

}  // namespace orx
