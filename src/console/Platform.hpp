#pragma once

// The small interfaces through which the console model touches the world. The back ends beside the
// model (src/console/terminal, on top of src/console/posix) implement them; the tests use fakes and a
// virtual clock.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "console/CellGrid.hpp"
#include "console/Key.hpp"

namespace orx {

using Nanoseconds = std::chrono::nanoseconds;

// A steady clock that can be waited on.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual Nanoseconds now() = 0;
  // Returns at once when the deadline has passed.
  virtual void sleepUntil(Nanoseconds deadline) = 0;
};

enum class CursorShape : std::uint8_t { hidden, underline, halfBlock };

struct ScreenPosition {
  int row = 1;
  int column = 1;
  bool operator==(const ScreenPosition&) const = default;
};

// Where the cursor mark stands and how it looks. In pendingWrap the mark stands on column 80.
struct CursorView {
  ScreenPosition position;
  CursorShape shape = CursorShape::hidden;
  bool operator==(const CursorView&) const = default;
};

// Puts the grid before the user.
class Display {
 public:
  virtual ~Display() = default;
  // Brings what the user sees up to date with the grid, the border colour (0-15) and the cursor mark.
  // Called whenever the flow waits: for a key, for a tone, in a pause, before a command, at the end.
  virtual void update(const CellGrid& grid, int border, CursorView cursor) = 0;
  // Sounds the console's bell.
  virtual void bell() = 0;
};

// Delivers keys in the order they were pressed.
class KeySource {
 public:
  virtual ~KeySource() = default;
  // Waits for the next key.
  virtual Key waitKey() = 0;
  // The next waiting key, or none. When none is waiting it may idle for a moment (a few ms) for
  // one to arrive, so that a loop of polls does not spin.
  virtual std::optional<Key> pollKey() = 0;
  // Waits up to `timeout` for the next key; none when none came, or when woken.
  virtual std::optional<Key> waitKeyFor(Nanoseconds timeout) = 0;
  // Ends a waitKeyFor in progress (or the next one) at once; from any thread.
  virtual void wakeWait() {}
  // Drops every key that is waiting.
  virtual void discardKeys() = 0;
};

// Where the flow is when it lets something beside it act: waiting for a key (also again and again
// while the wait lasts), between two passes of a pause, or before waiting for a tone.
enum class SafePoint { keyWait, pausePass, toneWait };

// What the flow does after a safe point: go on, end the pause in progress at once, or stay where it
// is (the screen as it stands, keys typed meanwhile dropped) and ask again a moment later.
enum class SafePointAnswer { goOn, endPause, hold };

// Something that acts beside the flow at its safe points (the show's control desk, the service
// manager's watchdog). It runs on the flow's thread and may throw to end or redirect the run.
class SafePointHook {
 public:
  virtual ~SafePointHook() = default;
  virtual SafePointAnswer reached(SafePoint where) = 0;
  // How often it wants to be asked while a key wait lasts.
  virtual Nanoseconds interval() const = 0;
};

struct CalendarDate {
  int year = 1990;
  int month = 1;
  int day = 1;
};

// The operating system's local date.
class DateSource {
 public:
  virtual ~DateSource() = default;
  virtual CalendarDate today() = 0;
};

// Runs one command line through the command interpreter and waits for it.
class CommandRunner {
 public:
  virtual ~CommandRunner() = default;
  // An empty commandLine starts the interpreter interactively. `cursor` is where the console's cursor
  // stands; the result is where the command left the cursor on the screen (1-based, row up to 25).
  // Throws ConsoleFailure (outOfMemory, or illegalFunctionCall) when the interpreter cannot start.
  virtual ScreenPosition run(const std::string& commandLine, ScreenPosition cursor) = 0;
  // The exit status of the last command run (128 + the signal that ended it).
  virtual int lastExitStatus() const { return 0; }
};

// One tone of the speaker: a frequency in hertz (0 is a rest) and its length in tone periods
// (2048 / 1,193,182 s each).
struct Tone {
  int frequency = 0;
  std::uint32_t periods = 0;
  bool operator==(const Tone&) const = default;
};

// The speaker's tone player, running beside the flow on a clock of one tone period.
class TonePlayer {
 public:
  virtual ~TonePlayer() = default;
  // Waits while two or more tones are queued, or the playing tone has two or more periods left.
  virtual void waitForRoom() = 0;
  // Appends a tone to the queue and starts the player if it is silent.
  virtual void enqueue(Tone tone) = 0;
  // Waits until no tone plays and the queue is empty.
  virtual void waitForSilence() = 0;
  // Cuts the playing tone short and empties the queue.
  virtual void silence() = 0;
};

}  // namespace orx
