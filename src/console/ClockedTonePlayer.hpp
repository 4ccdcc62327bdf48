#pragma once

#include <vector>

#include "console/Platform.hpp"
#include "console/ToneQueue.hpp"

namespace orx {

// A tone player without a thread: its clock of one period is read off a Clock, and the ToneQueue is
// advanced to the clock's time whenever it is asked. With a virtual clock its timing is exact and
// repeatable; the waits sleep on the clock until the tick at which their condition holds. It makes
// no sound.
class ClockedTonePlayer : public TonePlayer {
 public:
  struct StartedTone {
    Tone tone;
    Nanoseconds start;
  };

  explicit ClockedTonePlayer(Clock& clock, Nanoseconds period = Nanoseconds(tonePeriodNanoseconds));

  void waitForRoom() override;
  void enqueue(Tone tone) override;
  void waitForSilence() override;
  void silence() override;

  // Every tone started so far, with the time it started; what the speaker played.
  const std::vector<StartedTone>& history() const { return history_; }

 private:
  void catchUp();
  void tick();
  template <typename Condition>
  void waitFor(Condition holds);

  Clock& clock_;
  Nanoseconds period_;
  ToneQueue queue_;
  bool running_ = false;
  Nanoseconds nextTick_{0};
  std::vector<StartedTone> history_;
};

}  // namespace orx
