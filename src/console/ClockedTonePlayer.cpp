#include "console/ClockedTonePlayer.hpp"

namespace orx {

ClockedTonePlayer::ClockedTonePlayer(Clock& clock, Nanoseconds period) : clock_(clock), period_(period) {}

// The ticks that fell before the clock's present time have happened; a tick due right now has not.
void ClockedTonePlayer::catchUp() {
  const Nanoseconds now = clock_.now();
  while (running_ && nextTick_ < now) tick();
}

void ClockedTonePlayer::tick() {
  const std::uint64_t startedBefore = queue_.tonesStarted();
  queue_.tick();
  if (queue_.tonesStarted() != startedBefore) history_.push_back({*queue_.playing(), nextTick_});
  nextTick_ += period_;
  if (queue_.silent()) running_ = false;
}

template <typename Condition>
void ClockedTonePlayer::waitFor(Condition holds) {
  catchUp();
  // While the condition fails a tone is queued or playing, so the player runs and its next tick
  // brings the condition nearer.
  while (!holds()) {
    clock_.sleepUntil(nextTick_);
    tick();
  }
}

void ClockedTonePlayer::waitForRoom() {
  waitFor([this] { return queue_.hasRoom(); });
}

void ClockedTonePlayer::waitForSilence() {
  waitFor([this] { return queue_.silent(); });
}

void ClockedTonePlayer::enqueue(Tone tone) {
  catchUp();
  queue_.enqueue(tone);
  // A silent player starts with a tick at this moment, taken once the call has returned.
  if (!running_ && !queue_.silent()) {
    running_ = true;
    nextTick_ = clock_.now();
  }
}

void ClockedTonePlayer::silence() {
  catchUp();
  queue_.clear();
  running_ = false;
}

}  // namespace orx
