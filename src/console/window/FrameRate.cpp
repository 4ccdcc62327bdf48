#include "console/window/FrameRate.hpp"

#include <algorithm>
#include <cmath>

namespace orx {

std::optional<FrameRate> frameRateNamed(std::string_view text) {
  struct Named {
    std::string_view name;
    FrameRate rate;
  };
  static constexpr Named rates[] = {{"70", {70, 1}},          {"60", {60, 1}}, {"50", {50, 1}},
                                    {"48", {48, 1}},          {"30", {30, 1}}, {"29.97", {30000, 1001}},
                                    {"25", {25, 1}},          {"24", {24, 1}}, {"23.976", {24000, 1001}}};
  for (const Named& named : rates) {
    if (named.name == text) return named.rate;
  }
  return std::nullopt;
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

}  // namespace orx
