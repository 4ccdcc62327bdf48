// Figures of the tone player on this machine: how closely its period thread keeps the tone period
// over a long tone, how late tones start after being queued to a silent player, and what rendering
// the band-limited square wave costs.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

#include "console/ToneQueue.hpp"
#include "console/posix/SquareWave.hpp"
#include "console/posix/SystemClock.hpp"
#include "console/posix/ThreadedTonePlayer.hpp"

namespace {

using orx::Nanoseconds;

// Measures the tone player from outside by giving it a clock that notes, for each sleep, the
// deadline and the moment of waking. A measurement queues a tone, waits for silence and only then
// takes the notes, since they are added while the tone plays. Taking them empties the list, which
// lets one clock serve both timing measurements in turn. The synthesis figures need neither player
// nor clock: they render samples directly, then compare the strength of chosen frequencies in
// them.
constexpr double period = 2048.0 * 1e9 / orx::pitTimerHz;  // nanoseconds

// The system clock, noting when each sleep to a deadline really ended.
class WakeRecordingClock : public orx::Clock {
 public:
  struct Wake {
    Nanoseconds deadline;
    Nanoseconds woke;
  };
  Nanoseconds now() override { return orx::systemClock().now(); }
  void sleepUntil(Nanoseconds deadline) override {
    orx::systemClock().sleepUntil(deadline);
    // Read before the lock is taken, so that waiting for the mutex is not counted as waking late.
    const Nanoseconds woke = now();
    std::lock_guard lock(mutex_);
    wakes_.push_back({deadline, woke});
  }
  // Hands over the notes so far and leaves the list empty, in one step under the lock.
  std::vector<Wake> takeWakes() {
    std::lock_guard lock(mutex_);
    return std::exchange(wakes_, {});
  }

 private:
  std::mutex mutex_;
  std::vector<Wake> wakes_;
};

double microseconds(Nanoseconds time) { return static_cast<double>(time.count()) / 1e3; }

// Sorts its own copy and needs at least one value. Of 2000 values the percentile is index 1998,
// the second largest.
void printSpread(const char* what, std::vector<double> values) {
  std::sort(values.begin(), values.end());
  std::printf("  %s: median %.1f us, 99.9th percentile %.1f us, maximum %.1f us\n", what, values[values.size() / 2],
              values[values.size() * 999 / 1000], values.back());
}

void measureDrift(WakeRecordingClock& clock) {
  orx::ThreadedTonePlayer player(clock, 1.0);
  const auto periods = static_cast<std::uint32_t>(std::llround(10e9 / period));
  player.enqueue({440, periods});
  player.waitForSilence();
  const auto wakes = clock.takeWakes();
  // Runs from the first wake to the last, so the delay before the tone starts is not part of it.
  const Nanoseconds played = wakes.back().woke - wakes.front().woke;
  // Worked out from the rounded number of periods, not from 10 s, or the rounding would show as
  // drift. Playing 50 us too long over 10 s prints as +5 ppm.
  const double nominal = periods * period;
  std::printf("period clock over a tone of %u periods (%.3f s): played %.3f s, drift %+.1f us (%+.2f ppm)\n",
              periods, nominal / 1e9, static_cast<double>(played.count()) / 1e9,
              (static_cast<double>(played.count()) - nominal) / 1e3,
              (static_cast<double>(played.count()) - nominal) / nominal * 1e6);
  std::vector<double> lateness;
  for (const auto& wake : wakes) lateness.push_back(microseconds(wake.woke - wake.deadline));
  printSpread("lateness of the ticks past their deadlines", lateness);
}

void measureStartLateness(WakeRecordingClock& clock) {
  constexpr int starts = 2000;
  orx::ThreadedTonePlayer player(clock, 1.0);
  std::vector<double> afterQueueing;
  std::vector<double> pastPlan;
  for (int i = 0; i < starts; ++i) {
    // Drops older notes, so that the first one taken below belongs to this tone.
    clock.takeWakes();
    const Nanoseconds queued = clock.now();
    player.enqueue({700, 1});
    player.waitForSilence();
    const auto wakes = clock.takeWakes();
    // Includes the half period the player plans ahead; the next figure leaves it out by measuring
    // from the deadline.
    afterQueueing.push_back(microseconds(wakes.front().woke - queued));
    pastPlan.push_back(microseconds(wakes.front().woke - wakes.front().deadline));
  }
  std::printf("tone starts after queueing to a silent player (%d starts; period %.1f us, start planned half a "
              "period after queueing):\n",
              starts, period / 1e3);
  printSpread("start after queueing", afterQueueing);
  printSpread("start past its planned tick", pastPlan);
}

void measureSynthesis() {
  for (int frequency : {98, 9000}) {
    orx::SquareWave wave;
    std::vector<std::int16_t> samples;
    const std::vector<orx::SpeakerChange> changes = {{0, frequency}};
    const auto start = std::chrono::steady_clock::now();
    wave.render(changes, 10 * orx::speakerSampleRate, samples);
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    std::printf("square wave at %d Hz: 10 s of samples rendered in %.1f ms (%.0fx real time)\n", frequency,
                spent.count() * 1e3, 10.0 / spent.count());
  }
  std::vector<std::int16_t> second;
  orx::SquareWave wave;
  const std::vector<orx::SpeakerChange> changes = {{0, 9000}};
  wave.render(changes, orx::speakerSampleRate, second);
  // The frequency that really sounds differs from the one asked for, and the levels must be
  // measured at the real one.
  const double fundamental = orx::quantisedFrequency(9000);
  const double loudest = orx::componentAmplitude(second, fundamental);
  std::printf("9000 Hz (sounding %.2f Hz), folded harmonics relative to the fundamental:", fundamental);
  // Odd numbers, because a square wave has no even harmonics.
  for (int harmonic : {5, 11, 21}) {
    // The remainder is the signed distance to the nearest multiple of the sample rate, which is
    // where a too high frequency lands. Were the rate 48000, 45000 Hz would fold to 3000 Hz.
    const double folded = std::abs(std::remainder(harmonic * fundamental, orx::speakerSampleRate));
    const double level = 20 * std::log10(orx::componentAmplitude(second, folded) / loudest);
    std::printf(" harmonic %d at %.0f Hz %.1f dB;", harmonic, folded, level);
  }
  std::printf("\n");
}

}  // namespace

// The clock is declared here because the players keep using it from their own threads; each player
// is gone when its measurement returns.
int main() {
  WakeRecordingClock clock;
  measureDrift(clock);
  measureStartLateness(clock);
  measureSynthesis();
}
