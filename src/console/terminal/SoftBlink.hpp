#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "console/Platform.hpp"

namespace orx {

// The blink of the VGA text screen for terminals that never blink: a thread that calls `onFlip` each
// time the phase flips, about 1.9 times a second, on and off in equal halves.
class SoftBlinkTimer {
 public:
  // Starts the thread, which blocks the signals from outside. Throws std::system_error.
  explicit SoftBlinkTimer(std::function<void()> onFlip);
  // Stops and joins the thread.
  ~SoftBlinkTimer();
  SoftBlinkTimer(const SoftBlinkTimer&) = delete;
  SoftBlinkTimer& operator=(const SoftBlinkTimer&) = delete;

  // Whether blinking glyphs show at `now` (a steady clock time).
  static bool phaseOn(Nanoseconds now);
  // Whether the calling thread is the timer's: it must not wait for its own frame.
  static bool onTimerThread();

 private:
  void run();

  std::function<void()> onFlip_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace orx
