#pragma once

// Frame rates a camera or an editor works at, and the VGA blink cadences in whole frames of them:
// shared by the window, which presents at one of them, and the footage rendered from a recording.

#include <cstdint>
#include <optional>
#include <string_view>

#include "console/window/TextRasterizer.hpp"

namespace orx {

// Frames a second as a fraction: 30000/1001 for 29.97.
struct FrameRate {
  int numerator = 24;
  int denominator = 1;
  double perSecond() const { return static_cast<double>(numerator) / denominator; }
  // The time of frame `index`, in seconds.
  double timeOf(std::int64_t index) const {
    return static_cast<double>(index) * denominator / numerator;
  }
  bool operator==(const FrameRate&) const = default;
};

// The rates: 70 (the VGA's), 60, 50, 48, 30, 29.97, 25, 24, 23.976; none for another text.
std::optional<FrameRate> frameRateNamed(std::string_view text);
inline constexpr std::string_view frameRateNames = "70, 60, 50, 48, 30, 29.97, 25, 24 or 23.976";

// How many frames of the rate each phase of the blinking glyphs (about 229 ms) and of the cursor mark
// (about 114 ms) lasts: the whole number closest to the VGA's, 16 and 8 at 70 frames a second.
struct BlinkCadence {
  int glyphFrames = 16;
  int cursorFrames = 8;
};
BlinkCadence blinkCadenceAt(FrameRate rate);
// The phases of frame `index` counted from the start.
BlinkPhases blinkPhasesOfFrame(std::int64_t index, BlinkCadence cadence);

}  // namespace orx
