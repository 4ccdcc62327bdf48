#include "console/ToneQueue.hpp"

#include <cmath>

namespace orx {

void ToneQueue::enqueue(Tone tone) {
  // A tone of no length would take no period of the player's clock.
  if (tone.periods > 0) waiting_.push_back(tone);
}

void ToneQueue::tick() {
  if (playing_) {
    if (--periodsLeft_ > 0) return;
    playing_.reset();
  }
  if (waiting_.empty()) return;
  playing_ = waiting_.front();
  periodsLeft_ = playing_->periods;
  waiting_.pop_front();
  ++tonesStarted_;
}

void ToneQueue::clear() {
  waiting_.clear();
  playing_.reset();
  periodsLeft_ = 0;
}

bool ToneQueue::hasRoom() const { return waiting_.size() < 2 && (!playing_ || periodsLeft_ <= 1); }

bool ToneQueue::silent() const { return !playing_ && waiting_.empty(); }

double quantisedFrequency(int frequency) {
  // The timer divisor: whole cycles of the 1,193,182 Hz clock per wave, counted from 1,193,180.
  constexpr double divisorBase = 1'193'180.0;
  return static_cast<double>(pitTimerHz) / std::floor(divisorBase / frequency);
}

}  // namespace orx
