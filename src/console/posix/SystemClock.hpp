#pragma once

#include "console/Platform.hpp"

namespace orx {

// The machine's monotonic clock: unaffected by changes of the wall-clock time.
class SystemClock : public Clock {
 public:
  Nanoseconds now() override;
  // Sleeps to an absolute deadline, so that a loop of sleeps to start + n * step does not drift.
  void sleepUntil(Nanoseconds deadline) override;
};

// The one system clock of the program (it has no state).
SystemClock& systemClock();

}  // namespace orx
