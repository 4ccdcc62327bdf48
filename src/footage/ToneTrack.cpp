#include "footage/ToneTrack.hpp"

#include <algorithm>
#include <cmath>

#include "console/posix/SquareWave.hpp"

namespace orx {

std::vector<std::int16_t> toneTrack(const std::vector<RecordedTone>& tones, double from, double to) {
  const auto sampleAt = [](double seconds) { return static_cast<std::int64_t>(std::llround(seconds * speakerSampleRate)); };
  // Each tone starts at its time and ends at its length, unless the next one comes first.
  std::vector<SpeakerChange> changes;
  for (std::size_t i = 0; i < tones.size(); ++i) {
    const std::int64_t start = sampleAt(tones[i].time);
    changes.push_back({start, tones[i].frequency});
    const std::int64_t end = sampleAt(tones[i].time + tones[i].length);
    if (tones[i].frequency != 0 && (i + 1 == tones.size() || sampleAt(tones[i + 1].time) > end)) {
      changes.push_back({end, 0});
    }
  }
  // The wave's output lags by its kernel: rendered that much later, it stands at its times.
  const std::int64_t first = sampleAt(from);
  const std::int64_t last = std::max(first, sampleAt(to));
  SquareWave wave(first);
  std::vector<std::int16_t> samples;
  samples.reserve(static_cast<std::size_t>(last - first + SquareWave::latencySamples));
  wave.render(changes, last + SquareWave::latencySamples, samples);
  samples.erase(samples.begin(), samples.begin() + std::min<std::ptrdiff_t>(SquareWave::latencySamples,
                                                                             static_cast<std::ptrdiff_t>(samples.size())));
  samples.resize(static_cast<std::size_t>(last - first));
  return samples;
}

}  // namespace orx
