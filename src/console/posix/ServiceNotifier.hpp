#pragma once

#include <memory>

#include "console/Platform.hpp"

namespace orx {

// Tells the service manager (systemd, through NOTIFY_SOCKET) that the program is ready once the
// first screen is up, and pings its watchdog from the flow's safe points at half the interval it
// asks for, so that a flow that hangs stops the pings and the service is restarted.
class ServiceNotifier : public SafePointHook {
 public:
  // None when no service manager listens (no NOTIFY_SOCKET) or the program is built without libsystemd.
  static std::unique_ptr<ServiceNotifier> fromEnvironment();

  SafePointAnswer reached(SafePoint where) override;
  Nanoseconds interval() const override { return askEvery_; }

 private:
  ServiceNotifier(Nanoseconds watchdogInterval);

  Nanoseconds pingEvery_;  // zero without a watchdog
  Nanoseconds askEvery_;
  Nanoseconds lastPing_{0};
  bool ready_ = false;
};

}  // namespace orx
