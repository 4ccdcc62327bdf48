#pragma once

// Fakes of the console's platform interfaces, and a rig that builds a Console over them, for tests
// that run the console model or the flow without a terminal.

#include <deque>
#include <filesystem>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "console/ClockedTonePlayer.hpp"
#include "console/Console.hpp"
#include "console/Platform.hpp"

namespace orx::testing {

// Time moves only when someone sleeps.
class VirtualClock : public Clock {
 public:
  Nanoseconds now() override { return now_; }
  void sleepUntil(Nanoseconds deadline) override {
    if (deadline > now_) now_ = deadline;
  }
  void advance(Nanoseconds by) { now_ += by; }

 private:
  Nanoseconds now_{0};
};

// The keys of a script, in order. Waiting for a key when the script is used up is a fault of the test:
// it throws ScriptExhausted, which no trap of the flow catches.
class ScriptedKeys : public KeySource {
 public:
  struct ScriptExhausted : std::logic_error {
    ScriptExhausted() : std::logic_error("the key script is used up") {}
  };

  // Appends keys: each byte of `text` as a character key.
  void type(std::string_view text);
  // Appends `text` and Enter.
  void line(std::string_view text);
  void press(Key key);
  // A key pressed later, while the program waits for one: a discard does not drop it, and it comes
  // once the keys before it are used up.
  void pressLater(Key key);

  Key waitKey() override;
  std::optional<Key> pollKey() override;
  // As pollKey: the script has no notion of time.
  std::optional<Key> waitKeyFor(Nanoseconds) override { return pollKey(); }
  void discardKeys() override { keys_.clear(); }

  std::size_t remaining() const { return keys_.size() + laterKeys_.size(); }
  // Polls that found no key since the last key was taken (guards tests against endless waits).
  int emptyPollLimit = 100000;

 private:
  std::deque<Key> keys_;
  std::deque<Key> laterKeys_;
  int emptyPolls_ = 0;
};

// Counts what the display was asked to do and keeps the last frame shown.
class RecordingDisplay : public Display {
 public:
  void update(const CellGrid& grid, int border, CursorView cursor) override {
    lastGrid = grid;
    lastBorder = border;
    lastCursor = cursor;
    ++updates;
  }
  void bell() override { ++bells; }

  CellGrid lastGrid;
  int lastBorder = 0;
  CursorView lastCursor;
  int updates = 0;
  int bells = 0;
};

class FixedDate : public DateSource {
 public:
  CalendarDate today() override { return date; }
  CalendarDate date{2024, 3, 5};
};

class FakeCommandRunner : public CommandRunner {
 public:
  ScreenPosition run(const std::string& commandLine, ScreenPosition cursor) override {
    commandLines.push_back(commandLine);
    if (failWith) throw ConsoleFailure(*failWith);
    return leavesCursorAt.value_or(cursor);
  }
  std::vector<std::string> commandLines;
  std::optional<ScreenPosition> leavesCursorAt;
  std::optional<ConsoleFailure::Kind> failWith;
};

// A Console over the fakes and a ClockedTonePlayer on the virtual clock.
struct ConsoleRig {
  explicit ConsoleRig(std::filesystem::path imageDirectory = ".");

  VirtualClock clock;
  ScriptedKeys keys;
  RecordingDisplay display;
  FixedDate date;
  FakeCommandRunner commands;
  ClockedTonePlayer tones{clock};
  int recordFilesClosed = 0;
  Console console;
};

// The text of columns `from` to `to` of a row of the grid.
std::string rowText(const CellGrid& grid, int row, int from = 1, int to = screenColumns);
// Where the console's next write goes (column 81 in pendingWrap).
ScreenPosition cursorOf(const Console& console);

}  // namespace orx::testing
