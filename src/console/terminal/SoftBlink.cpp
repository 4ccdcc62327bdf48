/*
 * A background thread sleeps until the next half-period boundary of the steady clock and calls the
 * callback there, until the destructor stops and joins it.
 */
#include "console/terminal/SoftBlink.hpp"

#include "console/posix/BackgroundThread.hpp"
#include "console/terminal/TerminalInput.hpp"

namespace orx {

namespace {

// The VGA text blink: about 1.9 Hz, on and off in equal halves.
constexpr auto blinkHalfPeriod = std::chrono::milliseconds(264);

thread_local bool isTimerThread = false;

}  // namespace

SoftBlinkTimer::SoftBlinkTimer(std::function<void()> onFlip) : onFlip_(std::move(onFlip)) {
  thread_ = startBackgroundThread([this] { run(); });
}

SoftBlinkTimer::~SoftBlinkTimer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

bool SoftBlinkTimer::phaseOn(Nanoseconds now) { return (now / blinkHalfPeriod) % 2 == 0; }

bool SoftBlinkTimer::onTimerThread() { return isTimerThread; }

void SoftBlinkTimer::run() {
  isTimerThread = true;
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    // The same grid as phaseOn(): at 600 ms, 600 / 264 is 2 (on), so the flip comes at 3 * 264 =
    // 792 ms (off).
    const auto nextFlip = (steadyNow() / blinkHalfPeriod + 1) * blinkHalfPeriod;
    wake_.wait_until(lock, std::chrono::steady_clock::time_point(nextFlip), [this] { return stopping_; });
    if (stopping_) break;
    // Unlocked, so that the destructor can set stopping_ during a callback.
    lock.unlock();
    onFlip_();
    lock.lock();
  }
}

}  // namespace orx
