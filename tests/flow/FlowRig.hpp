#pragma once

// The flow on the console model: scripted keys, a virtual clock, record files in a fresh directory.

#include <chrono>

#include "flow/Flow.hpp"
#include "support/Fakes.hpp"
#include "support/TempDirectory.hpp"

namespace orx::testing {

struct FlowRig {
  TempDirectory directory;
  ConsoleRig rig{directory.path()};
  RecordFile records{directory.path()};
  Settings settings;
  Flow flow{rig.console, records, settings, std::chrono::microseconds(500), {}, ErrorTrap::titleTrap, {}};

  Console& console() { return rig.console; }
  ScriptedKeys& keys() { return rig.keys; }
  const CellGrid& grid() const { return rig.console.grid(); }
  // Runs the driver from `first` to the end of the flow.
  int run(TerminalScreen first = TerminalScreen::Start) { return runFlow(flow, first); }
};

}  // namespace orx::testing
