#include "console/posix/SystemClock.hpp"

#include <cerrno>
#include <ctime>

namespace orx {

namespace {

constexpr long nanosecondsPerSecond = 1'000'000'000;

}  // namespace

Nanoseconds SystemClock::now() {
  timespec time{};
  ::clock_gettime(CLOCK_MONOTONIC, &time);
  return Nanoseconds(static_cast<std::int64_t>(time.tv_sec) * nanosecondsPerSecond + time.tv_nsec);
}

void SystemClock::sleepUntil(Nanoseconds deadline) {
  if (deadline.count() <= 0) return;
  timespec until{};
  until.tv_sec = static_cast<time_t>(deadline.count() / nanosecondsPerSecond);
  until.tv_nsec = static_cast<long>(deadline.count() % nanosecondsPerSecond);
  // A signal handler interrupts the sleep; the deadline stays the same, so sleeping again is exact.
  while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

SystemClock& systemClock() {
  static SystemClock clock;
  return clock;
}

}  // namespace orx
