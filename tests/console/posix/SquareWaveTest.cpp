#include "console/posix/SquareWave.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "console/ToneQueue.hpp"

namespace orx {
namespace {

std::vector<std::int16_t> render(const std::vector<SpeakerChange>& changes, std::int64_t end) {
  SquareWave wave;
  std::vector<std::int16_t> samples;
  wave.render(changes, end, samples);
  return samples;
}

// Sign changes of the wave, counted from one clear level to the other so that ringing near zero is not
// counted.
int levelCrossings(const std::vector<std::int16_t>& samples) {
  const double threshold = SquareWave::amplitude / 2;
  int crossings = 0;
  int side = 0;
  for (std::int16_t sample : samples) {
    const int now = sample > threshold ? 1 : sample < -threshold ? -1 : side;
    if (side != 0 && now != side) ++crossings;
    side = now;
  }
  return crossings;
}

class SquareWavePitchTest : public ::testing::TestWithParam<int> {};

TEST_P(SquareWavePitchTest, SoundsAtTheQuantisedPitchOfTheTimer) {
  const int frequency = GetParam();
  const std::vector<std::int16_t> second = render({{0, frequency}}, speakerSampleRate);
  // The wave comes out latencySamples late, so that much less of it is in the second.
  const double seconds = static_cast<double>(speakerSampleRate - SquareWave::latencySamples) / speakerSampleRate;
  const double expected = 2.0 * quantisedFrequency(frequency) * seconds;
  EXPECT_NEAR(levelCrossings(second), expected, 2.0) << frequency << " Hz";
}

INSTANTIATE_TEST_SUITE_P(ProgramPitches, SquareWavePitchTest, ::testing::Values(98, 440, 700, 2000, 9000));

TEST(SquareWaveTest, NineKilohertzHasNoAliasInTheLowerBand) {
  const std::vector<std::int16_t> second = render({{0, 9000}}, speakerSampleRate);
  const double fundamental = quantisedFrequency(9000);
  const double loudest = componentAmplitude(second, fundamental);
  EXPECT_GT(loudest, SquareWave::amplitude);  // a square wave's fundamental is 4/pi of its level
  // Where the 5th, 11th and 21st harmonics fold back to from 48 kHz sampling, and a control frequency.
  for (double alias : {5 * fundamental - 48'000.0, 11 * fundamental - 96'000.0, 192'000.0 - 21 * fundamental, 1000.0}) {
    EXPECT_LT(componentAmplitude(second, alias), loudest * 1e-3) << alias << " Hz";  // below -60 dB
  }
}

TEST(SquareWaveTest, PitchesBeyondHalfTheSampleRateAreSilent) {
  for (int frequency : {24'500, 32'767, 2'000'000}) {
    const std::vector<std::int16_t> samples = render({{0, frequency}}, 4800);
    EXPECT_EQ(*std::max_element(samples.begin(), samples.end()), 0) << frequency << " Hz";
  }
}

TEST(SquareWaveTest, RenderingInBlocksGivesTheSameSamplesAsAtOnce) {
  const std::vector<SpeakerChange> changes = {{100, 700}, {1500, 9000}, {2200, 0}, {2600, 98}};
  const std::vector<std::int16_t> whole = render(changes, 4000);
  SquareWave wave;
  std::vector<std::int16_t> blocks;
  std::span<const SpeakerChange> pending(changes);
  for (std::int64_t end = 240; end <= 4000; end = std::min<std::int64_t>(end + 240, 4000)) {
    pending = pending.subspan(wave.render(pending, end, blocks));
    if (end == 4000) break;
  }
  EXPECT_EQ(blocks, whole);
}

TEST(SquareWaveTest, ToneToToneKeepsTheWaveGoingAndSilenceIsExactlyZero) {
  const std::vector<std::int16_t> samples = render({{0, 700}, {3000, 440}, {6000, 0}}, 8000);
  // Back to back: the level never rests near zero for longer than an edge takes.
  int quietRun = 0;
  int longestQuietRun = 0;
  for (std::size_t i = 200; i < 6000; ++i) {
    quietRun = std::abs(samples[i]) < SquareWave::amplitude / 2 ? quietRun + 1 : 0;
    longestQuietRun = std::max(longestQuietRun, quietRun);
  }
  EXPECT_LE(longestQuietRun, 4);
  const auto loudest = *std::max_element(samples.begin(), samples.end());
  EXPECT_LT(loudest, SquareWave::amplitude * 1.25);  // only the edges' small overshoot
  for (std::size_t i = 6000 + SquareWave::kernelTaps; i < samples.size(); ++i) ASSERT_EQ(samples[i], 0) << i;
}

}  // namespace
}  // namespace orx
