#pragma once

// The flow on the console model: scripted keys, a virtual clock, record files in a fresh directory,
// and a display of the test's choosing; for a take, the take's keys over the scripted ones.

#include <chrono>
#include <optional>
#include <type_traits>
#include <utility>

#include "console/TakeKeys.hpp"

#include "console/posix/ScreenImageFile.hpp"
#include "flow/Flow.hpp"
#include "support/Fakes.hpp"
#include "support/TempDirectory.hpp"

namespace orx::testing {

template <typename DisplayType>
struct BasicFlowRig {
  BasicFlowRig() = default;
  // The keys of `keys` are the actor's, under the take's.
  explicit BasicFlowRig(TakeScript script) : take(std::in_place, keys, clock, std::move(script)) {}

  TempDirectory directory;
  VirtualClock clock;
  ScriptedKeys keys;
  DisplayType display = makeDisplay();
  FixedDate date;
  FakeCommandRunner commands;
  ClockedTonePlayer tones{clock};
  RecordFile records{directory.path()};
  std::optional<TakeKeys> take;
  Console console{ConsoleServices{display, take ? static_cast<KeySource&>(*take) : keys, clock, tones, date,
                                  commands, screenImagesIn(directory.path()), [this] { records.closeAllFiles(); }}};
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
