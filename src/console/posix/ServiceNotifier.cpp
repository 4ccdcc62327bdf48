/*
 * Reports readiness and watchdog pings to systemd from the calls to reached(). The first call
 * sends READY=1; later ones ping once pingEvery_ has passed since the last ping. Without
 * libsystemd no notifier is made.
 */
#include "console/posix/ServiceNotifier.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#if ORX_HAVE_SYSTEMD
#include <systemd/sd-daemon.h>
#endif

namespace orx {

#if ORX_HAVE_SYSTEMD
namespace {

Nanoseconds steadyTime() {
  return std::chrono::duration_cast<Nanoseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

}  // namespace
#endif

std::unique_ptr<ServiceNotifier> ServiceNotifier::fromEnvironment() {
#if ORX_HAVE_SYSTEMD
  const char* socket = std::getenv("NOTIFY_SOCKET");
  if (socket == nullptr || *socket == '\0') return nullptr;
  std::uint64_t microseconds = 0;
  // Zero or an error means that no watchdog is expected of this process; the zero interval then
  // turns the pings off.
  if (sd_watchdog_enabled(0, &microseconds) <= 0) microseconds = 0;
  return std::unique_ptr<ServiceNotifier>(new ServiceNotifier(std::chrono::microseconds(microseconds)));
#else
  return nullptr;
#endif
}

// A watchdog of 4 s gives a ping every 2 s, asked for every 0.5 s; one of 30 s gives 15 s and 1 s.
ServiceNotifier::ServiceNotifier(Nanoseconds watchdogInterval)
    : pingEvery_(watchdogInterval / 2),
      // Asked often enough in a key wait that no ping comes late; at most once a second otherwise.
      askEvery_(watchdogInterval > Nanoseconds{0} ? std::min<Nanoseconds>(watchdogInterval / 8, std::chrono::seconds(1))
                                                  : Nanoseconds(std::chrono::seconds(1))) {}

SafePointAnswer ServiceNotifier::reached(SafePoint) {
#if ORX_HAVE_SYSTEMD
  const Nanoseconds now = steadyTime();
  if (!ready_) {
    ready_ = true;
    lastPing_ = now;
    // The first argument 0 leaves NOTIFY_SOCKET in the environment, so later calls still find it.
    sd_notify(0, pingEvery_ > Nanoseconds{0} ? "READY=1\nWATCHDOG=1" : "READY=1");
  } else if (pingEvery_ > Nanoseconds{0} && now - lastPing_ >= pingEvery_) {
    lastPing_ = now;
    sd_notify(0, "WATCHDOG=1");
  }
#endif
  return SafePointAnswer::goOn;
}

}  // namespace orx
