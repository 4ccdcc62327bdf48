#include "console/window/FrameRate.hpp"

#include <algorithm>
#include <cmath>

namespace orx {
namespace {

constexpr std::int64_t nanosecondsPerSecond = 1'000'000'000;

struct NamedRate {
  std::string_view name;
  FrameRate rate;
};
constexpr NamedRate namedRates[] = {{"70", {70, 1}},          {"60", {60, 1}}, {"50", {50, 1}},
                                    {"48", {48, 1}},          {"30", {30, 1}}, {"29.97", {30000, 1001}},
                                    {"25", {25, 1}},          {"24", {24, 1}}, {"23.976", {24000, 1001}}};

// The first multiple of `step` after `index`.
std::int64_t nextMultiple(std::int64_t index, std::int64_t step) { return (index / step + 1) * step; }

}  // namespace

// Frame n begins at ceil(n * denominator / numerator) seconds in nanoseconds. Both directions split off
// whole seconds first, so that no product leaves 64 bits within centuries of run.
std::int64_t FrameRate::frameAt(Nanoseconds sinceStart) const {
  const std::int64_t t = sinceStart.count();
  // t * numerator / 1e9 = wholes + rest / 1e9
  const std::int64_t wholes = t / nanosecondsPerSecond * numerator;
  const std::int64_t rest = t % nanosecondsPerSecond * numerator;
  return wholes / denominator +
         (wholes % denominator * nanosecondsPerSecond + rest) / (denominator * nanosecondsPerSecond);
}

Nanoseconds FrameRate::startOf(std::int64_t index) const {
  const std::int64_t periods = index * denominator;  // in 1/numerator s
  const std::int64_t seconds = periods / numerator;
  const std::int64_t rest = periods % numerator;
  return Nanoseconds(seconds * nanosecondsPerSecond + (rest * nanosecondsPerSecond + numerator - 1) / numerator);
}

std::optional<FrameRate> frameRateNamed(std::string_view text) {
  for (const NamedRate& named : namedRates) {
    if (named.name == text) return named.rate;
  }
  return std::nullopt;
}

std::string frameRateName(FrameRate rate) {
  for (const NamedRate& named : namedRates) {
    if (named.rate == rate) return std::string(named.name);
  }
  return std::to_string(rate.numerator) + "/" + std::to_string(rate.denominator);
}

BlinkCadence blinkCadenceAt(FrameRate rate) {
  // The VGA's phases: 16 and 8 frames of its 70 Hz.
  const auto frames = [&rate](double vgaFrames) {
    return std::max(1, static_cast<int>(std::lround(vgaFrames / 70.0 * rate.perSecond())));
  };
  return {frames(16), frames(8)};
}

BlinkPhases blinkPhasesOfFrame(std::int64_t index, BlinkCadence cadence) {
  return {(index / cadence.glyphFrames) % 2 == 0, (index / cadence.cursorFrames) % 2 == 0};
}

BlinkTurns nextBlinkTurns(std::int64_t index, BlinkCadence cadence) {
  return {nextMultiple(index, cadence.glyphFrames), nextMultiple(index, cadence.cursorFrames)};
}

}  // namespace orx
