#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace orx {

inline constexpr int speakerSampleRate = 48'000;

// From this sample on the speaker sounds `frequency` (0 is silence).
struct SpeakerChange {
  std::int64_t sample = 0;
  int frequency = 0;
  bool operator==(const SpeakerChange&) const = default;
};

// The speaker's square wave at the quantised pitch of the PC timer, rendered band-limited: every edge
// of the ideal wave is placed at its exact fractional time as a windowed-sinc impulse into a short
// buffer, and the buffer is integrated. So the samples hold no harmonic above the audio band and a
// 9 kHz tone does not fold back into low, false tones. A change of pitch keeps the phase of the wave,
// so tones follow each other without a click. Output lags the ideal wave by `latencySamples`.
class SquareWave {
 public:
  static constexpr int kernelTaps = 32;
  static constexpr int latencySamples = kernelTaps / 2;

  // The level of the wave's flat parts: a moderate volume, well clear of clipping at the edges'
  // overshoot.
  static constexpr double amplitude = 6000.0;

  // The first sample rendered is `firstSample`; the wave starts silent.
  explicit SquareWave(std::int64_t firstSample = 0) : position_(firstSample) {}

  // The wave changes to this frequency from the next sample rendered. Frequencies above half the
  // sample rate sound as silence.
  void setFrequency(int frequency);

  // Renders from position() up to `end` (not included) and appends the samples, applying each change
  // at its sample; a change before position() applies at once. The changes are in sample order; those
  // at `end` or later are left for the next call. Returns how many changes it applied.
  std::size_t render(std::span<const SpeakerChange> changes, std::int64_t end, std::vector<std::int16_t>& samples);

  std::int64_t position() const { return position_; }

 private:
  void addEdge(double time, double step);
  std::int16_t nextSample();

  int frequency_ = 0;
  double halfWave_ = 0.0;  // length of half a wave, in samples
  double level_ = 0.0;     // level of the ideal wave now: 0 when silent, +-amplitude_ in a tone
  double nextEdge_ = 0.0;  // time of the ideal wave's next edge, in samples
  std::int64_t position_ = 0;
  double output_ = 0.0;
  // The impulses still to be added up, the next sample's first, in a ring.
  std::array<double, kernelTaps> impulses_{};
  std::size_t impulseHead_ = 0;
};

// The amplitude of the component at `frequency` in the samples, measured through a Hann window (one
// bin of a DFT): to check what a rendering holds, such as folded harmonics.
double componentAmplitude(std::span<const std::int16_t> samples, double frequency);

}  // namespace orx
