#pragma once

#include <atomic>
#include <optional>

#include "console/Key.hpp"
#include "console/Platform.hpp"
#include "console/terminal/KeyDecoder.hpp"

namespace orx {

// The terminal's bytes, read from its descriptor into the key decoder, and a wake-up pipe that ends a
// wait early when the terminal's size changes.
class TerminalInput {
 public:
  // Throws std::system_error when the pipe cannot be made.
  explicit TerminalInput(int descriptor);
  ~TerminalInput();
  TerminalInput(const TerminalInput&) = delete;
  TerminalInput& operator=(const TerminalInput&) = delete;

  // Waits up to `timeoutMilliseconds` (-1: no limit) for bytes and feeds them to the decoder. True when
  // bytes came. A lost terminal (end of input) is taken as a hang-up: SIGHUP.
  bool read(int timeoutMilliseconds);
  // Ends a wait in read() and sets resizePending. Safe in a signal handler.
  void noteResize();
  // Ends a waitKeyFor in progress, or the next one; from any thread.
  void wake();
  // Whether a resize was noted since the last call.
  bool takeResize() { return resizePending_.exchange(false); }

  // The next key complete now, reading what waits without blocking first.
  std::optional<Key> nextKey();
  // Waits for a key: the decoder's held bytes become keys at their timeout. Calls `beforeEachWait`
  // before every wait (for resizes).
  template <typename BeforeEachWait>
  Key waitKey(BeforeEachWait&& beforeEachWait);
  // Waits up to `timeout` for a key.
  std::optional<Key> waitKeyFor(Nanoseconds timeout);
  // Drops every key waiting in the terminal and the decoder.
  void discard();
  // Sends nothing; waits up to `timeout` for the answer to a cursor position request that the caller
  // has just sent. Keys that arrive meanwhile are kept.
  std::optional<CursorReport> awaitCursorReport(Nanoseconds timeout);

 private:
  int timeoutUntilHeldBytes() const;

  int descriptor_;
  int wakeRead_ = -1;
  int wakeWrite_ = -1;
  std::atomic<bool> resizePending_{false};
  std::atomic<bool> woken_{false};
  KeyDecoder decoder_;
};

Nanoseconds steadyNow();

template <typename BeforeEachWait>
Key TerminalInput::waitKey(BeforeEachWait&& beforeEachWait) {
  for (;;) {
    beforeEachWait();
    if (const auto key = decoder_.nextKey(steadyNow())) return *key;
    read(timeoutUntilHeldBytes());
  }
}

}  // namespace orx
