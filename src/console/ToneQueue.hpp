#pragma once

#include <cstdint>
#include <deque>
#include <optional>

#include "console/Platform.hpp"

namespace orx {

// The length of one tone period, 2048 / 1,193,182 s, in nanoseconds (rounded down).
inline constexpr std::int64_t tonePeriodNanoseconds = 1'716'403;  // 2048e9 / 1193182
inline constexpr std::int64_t pitTimerHz = 1'193'182;

// The player's state: the queue of waiting tones and the tone now playing with its periods left.
// Pure logic, advanced one period at a time by whoever keeps the clock (a real-time thread, or a
// virtual clock in the tests).
class ToneQueue {
 public:
  // Appends a tone. A silent player starts it at its next tick.
  void enqueue(Tone tone);
  // One period of the player's clock: the playing tone's periods left drop by one; when none is
  // playing (it ended, or the player was just started) the next waiting tone starts in this period.
  void tick();
  // Cuts the playing tone short and empties the queue.
  void clear();

  // Fewer than two tones wait and the playing tone, if any, has at most one period left.
  bool hasRoom() const;
  // No tone plays and none waits.
  bool silent() const;

  std::optional<Tone> playing() const { return playing_; }
  std::uint32_t periodsLeft() const { return periodsLeft_; }
  // How many tones have started since the queue was made; a change across a tick marks a start.
  std::uint64_t tonesStarted() const { return tonesStarted_; }

 private:
  std::deque<Tone> waiting_;
  std::optional<Tone> playing_;
  std::uint32_t periodsLeft_ = 0;
  std::uint64_t tonesStarted_ = 0;
};

// The PC speaker's quantised square wave: each wave lasts floor(1,193,180 / frequency) cycles of the
// 1,193,182 Hz timer. Returns the sounding frequency in hertz.
double quantisedFrequency(int frequency);

}  // namespace orx
