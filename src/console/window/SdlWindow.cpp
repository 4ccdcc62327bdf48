/*
 * Passes frames, keys and captured pictures between the console's side and the window's own
 * thread. Frames and capture requests are stored under mutex_ and followed by a wake-up; keys come
 * through keys_, which also holds whether the window is closed.
 */
#include "console/window/SdlWindow.hpp"

#include <chrono>
#include <cstdint>
#include <utility>

#include "console/ConsoleFailure.hpp"
#include "console/ToneQueue.hpp"
#include "console/posix/BackgroundThread.hpp"

namespace orx {

namespace {

constexpr auto keyPollIdle = std::chrono::milliseconds(4);

}  // namespace

SdlWindow::SdlWindow(Options options) : options_(std::move(options)) {
  if (options_.cellWidth != 8 && options_.cellWidth != 9) {
    throw std::invalid_argument("the cell width is 8 or 9 pixels");
  }
  std::promise<void> opened;
  std::future<void> openedResult = opened.get_future();
  thread_ = startBackgroundThread([this, &opened] { run(opened); });
  try {
    openedResult.get();
  } catch (...) {
    // The destructor does not run for a constructor that throws, and destroying a thread not yet
    // joined would end the program.
    thread_.join();
    throw;
  }
}

SdlWindow::~SdlWindow() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
    wakeWindowThread();
  }
  // Joined only after the lock is released, since the window thread needs the mutex to see
  // stopping_.
  thread_.join();
}

void SdlWindow::update(const CellGrid& grid, int border, CursorView cursor) {
  const std::lock_guard lock(mutex_);
  throwIfClosed();
  // The frameNumber_ test lets the first frame through even when it equals the initial blank one.
  if (frameNumber_ > 0 && grid == frame_.grid && border == frame_.border && cursor == frame_.cursor) return;
  frame_ = {grid, border, cursor};
  ++frameNumber_;
  wakeWindowThread();
}

void SdlWindow::bell() {
  // The PC's beep: 800 Hz for a quarter of a second.
  constexpr Tone beep{800, static_cast<std::uint32_t>(250'000'000 / tonePeriodNanoseconds)};
  if (options_.speaker != nullptr) options_.speaker->enqueue(beep);
}

Key SdlWindow::waitKey() { return keys_.wait(); }

std::optional<Key> SdlWindow::pollKey() { return keys_.poll(keyPollIdle); }

std::optional<Key> SdlWindow::waitKeyFor(Nanoseconds timeout) { return keys_.waitFor(timeout); }

void SdlWindow::wakeWait() { keys_.wake(); }

void SdlWindow::discardKeys() { keys_.discard(); }

WindowFrame SdlWindow::lastFrame() const {
  const std::lock_guard lock(mutex_);
  return frame_;
}

Picture SdlWindow::presentedPicture() {
  std::unique_lock lock(mutex_);
  throwIfClosed();
  // A picture left from an earlier request must not satisfy the wait below.
  captured_.reset();
  ++capturesWanted_;
  wakeWindowThread();
  changed_.wait(lock, [this] { return captured_.has_value() || keys_.closed(); });
  throwIfClosed();
  return *std::exchange(captured_, std::nullopt);
}

void SdlWindow::throwIfClosed() const {
  if (keys_.closed()) throw ProgramEnded{true};
}

void SdlWindow::markClosed() {
  keys_.close();
  // Taking the mutex keeps the notice from falling between a waiter's test of closed() and its
  // sleep, where it would be lost.
  const std::lock_guard lock(mutex_);
  changed_.notify_all();
}

// The window thread's wake-up, with the mutex held. The window thread shuts SDL down only after it
// has seen stopping_ under the mutex.
void SdlWindow::wakeWindowThread() { wake_.raise(); }

}  // namespace orx
