#include "console/posix/SquareWave.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "console/ToneQueue.hpp"

namespace orx {

namespace {

// The impulse is a Blackman-windowed sinc with its cut-off at 18 kHz: the window's transition band
// ends below 24 kHz, so whatever would fold back below half the sample rate is strongly damped.
constexpr double cutoff = 18'000.0 / speakerSampleRate;
constexpr int kernelPhases = 64;
constexpr int taps = SquareWave::kernelTaps;

using KernelRow = std::array<double, taps>;

// Row p holds the impulse for an edge p / kernelPhases of a sample after a sample's start, each row
// scaled to sum to exactly 1 so that the integrated wave settles on its exact levels.
std::array<KernelRow, kernelPhases + 1> makeKernel() {
  std::array<KernelRow, kernelPhases + 1> kernel{};
  const double halfWidth = taps / 2.0;
  for (int phase = 0; phase <= kernelPhases; ++phase) {
    const double fraction = static_cast<double>(phase) / kernelPhases;
    double sum = 0.0;
    for (int tap = 0; tap < taps; ++tap) {
      const double x = tap - fraction - halfWidth;
      double value = 0.0;
      if (std::abs(x) < halfWidth) {
        const double sinc = x == 0.0 ? 2.0 * cutoff : std::sin(2.0 * std::numbers::pi * cutoff * x) / (std::numbers::pi * x);
        const double window = 0.42 + 0.5 * std::cos(std::numbers::pi * x / halfWidth) +
                              0.08 * std::cos(2.0 * std::numbers::pi * x / halfWidth);
        value = sinc * window;
      }
      kernel[phase][tap] = value;
      sum += value;
    }
    for (double& value : kernel[phase]) value /= sum;
  }
  return kernel;
}

const std::array<KernelRow, kernelPhases + 1>& kernel() {
  static const auto table = makeKernel();
  return table;
}

}  // namespace

void SquareWave::setFrequency(int frequency) {
  // A wave beyond half the sample rate has nothing in the audio band: band-limited, it is silence.
  if (frequency < 0 || frequency > pitTimerHz || quantisedFrequency(frequency) >= speakerSampleRate / 2.0) {
    frequency = 0;
  }
  if (frequency == frequency_) return;
  const auto now = static_cast<double>(position_);
  if (frequency == 0) {
    addEdge(now, -level_);
    level_ = 0.0;
  } else {
    const double halfWave = speakerSampleRate / (2.0 * quantisedFrequency(frequency));
    if (frequency_ == 0) {
      addEdge(now, amplitude);
      level_ = amplitude;
      nextEdge_ = now + halfWave;
    } else {
      // Keep the part of the half wave already played: the wave goes on at the new pitch in phase.
      nextEdge_ = now + (nextEdge_ - now) * halfWave / halfWave_;
    }
    halfWave_ = halfWave;
  }
  frequency_ = frequency;
}

void SquareWave::addEdge(double time, double step) {
  // Edges are added while the sample they fall in is the next to be rendered.
  const double fraction = std::clamp(time - static_cast<double>(position_), 0.0, 1.0) * kernelPhases;
  const int phase = std::min(static_cast<int>(fraction), kernelPhases - 1);
  const double weight = fraction - phase;
  const KernelRow& before = kernel()[phase];
  const KernelRow& after = kernel()[phase + 1];
  for (int tap = 0; tap < taps; ++tap) {
    const double value = before[tap] + weight * (after[tap] - before[tap]);
    impulses_[(impulseHead_ + static_cast<std::size_t>(tap)) % taps] += step * value;
  }
}

std::int16_t SquareWave::nextSample() {
  while (frequency_ != 0 && nextEdge_ < static_cast<double>(position_ + 1)) {
    addEdge(nextEdge_, -2.0 * level_);
    level_ = -level_;
    nextEdge_ += halfWave_;
  }
  output_ += impulses_[impulseHead_];
  impulses_[impulseHead_] = 0.0;
  impulseHead_ = (impulseHead_ + 1) % taps;
  ++position_;
  return static_cast<std::int16_t>(std::clamp(std::lround(output_), -32768L, 32767L));
}

std::size_t SquareWave::render(std::span<const SpeakerChange> changes, std::int64_t end,
                               std::vector<std::int16_t>& samples) {
  std::size_t applied = 0;
  auto renderTo = [&](std::int64_t stop) {
    while (position_ < stop) samples.push_back(nextSample());
  };
  for (const SpeakerChange& change : changes) {
    if (change.sample >= end) break;
    renderTo(change.sample);
    setFrequency(change.frequency);
    ++applied;
  }
  renderTo(end);
  return applied;
}

double componentAmplitude(std::span<const std::int16_t> samples, double frequency) {
  double real = 0.0;
  double imaginary = 0.0;
  const auto count = static_cast<double>(samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const auto at = static_cast<double>(i);
    const double window = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * at / count);
    const double angle = 2.0 * std::numbers::pi * frequency * at / speakerSampleRate;
    real += samples[i] * window * std::cos(angle);
    imaginary += samples[i] * window * std::sin(angle);
  }
  // The window halves the sum, and a real component splits between two bins.
  return 4.0 * std::hypot(real, imaginary) / count;
}

}  // namespace orx
