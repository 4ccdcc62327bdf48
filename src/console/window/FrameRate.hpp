#pragma once

// Frame rates a camera or an editor works at, and the VGA blink cadences in whole frames of them:
// shared by the window, which presents at one of them, and the footage rendered from a recording.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/Platform.hpp"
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
  // The frame shown `sinceStart` after frame 0 began, and the first nanosecond of a frame: exact whole
  // numbers, so that a clock counted in frames keeps step over any length of run.
  std::int64_t frameAt(Nanoseconds sinceStart) const;
  Nanoseconds startOf(std::int64_t index) const;
  bool operator==(const FrameRate&) const = default;
};

// The VGA's own rate. There a change of the picture shows at once, as on the VGA, which reads its
// picture from the memory line by line as it is, and the window presents without vertical sync; at a
// camera's rate a change waits for the start of the next frame, and each frame goes up at the vertical
// blank after it where the driver can.
inline constexpr FrameRate vgaFrameRate{70, 1};
inline bool changesWaitForTheFrame(FrameRate rate) { return rate != vgaFrameRate; }

// The rates: 70 (the VGA's), 60, 50, 48, 30, 29.97, 25, 24, 23.976; none for another text.
std::optional<FrameRate> frameRateNamed(std::string_view text);
inline constexpr std::string_view frameRateNames = "70, 60, 50, 48, 30, 29.97, 25, 24 or 23.976";
// The rate as frameRateNamed() takes it ("29.97").
std::string frameRateName(FrameRate rate);

// How many frames of the rate each phase of the blinking glyphs (about 229 ms) and of the cursor mark
// (about 114 ms) lasts: the whole number closest to the VGA's, 16 and 8 at 70 frames a second.
struct BlinkCadence {
  int glyphFrames = 16;
  int cursorFrames = 8;
};
BlinkCadence blinkCadenceAt(FrameRate rate);
// The phases of frame `index` counted from the start.
BlinkPhases blinkPhasesOfFrame(std::int64_t index, BlinkCadence cadence);
// The first frames after `index` at which the glyphs' phase and the cursor's turn.
struct BlinkTurns {
  std::int64_t glyphs;
  std::int64_t cursor;
};
BlinkTurns nextBlinkTurns(std::int64_t index, BlinkCadence cadence);

}  // namespace orx
