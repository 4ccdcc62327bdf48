#pragma once

// The flow on the console model: scripted keys, a virtual clock, record files in a fresh directory,
// and a display of the test's choosing.

#include <chrono>
#include <type_traits>

#include "console/posix/ScreenImageFile.hpp"
#include "flow/Flow.hpp"
#include "support/Fakes.hpp"
#include "support/TempDirectory.hpp"

namespace orx::testing {

template <typename DisplayType>
struct BasicFlowRig {
  TempDirectory directory;
  VirtualClock clock;
  ScriptedKeys keys;
  DisplayType display = makeDisplay();
  FixedDate date;
  FakeCommandRunner commands;
  ClockedTonePlayer tones{clock};
  RecordFile records{directory.path()};
  Console console{ConsoleServices{display, keys, clock, tones, date, commands, screenImagesIn(directory.path()),
                                  [this] { records.closeAllFiles(); }}};
  Settings settings;
  Flow flow{console, records, settings, std::chrono::microseconds(500), {}, ErrorTrap::titleTrap, {}};

  const CellGrid& grid() const { return console.grid(); }
  // Runs the driver from `first` to the end of the flow.
  int run(TerminalScreen first = TerminalScreen::Start) { return runFlow(flow, first); }

 private:
  // A display that keeps time is given the rig's clock.
  DisplayType makeDisplay() {
    if constexpr (std::is_constructible_v<DisplayType, Clock&>) {
      return DisplayType(clock);
    } else {
      return DisplayType();
    }
  }
};

using FlowRig = BasicFlowRig<RecordingDisplay>;

}  // namespace orx::testing
