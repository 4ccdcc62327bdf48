#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "console/Platform.hpp"
#include "console/window/FrameRate.hpp"

namespace orx {

// A frame the window put on the screen: when (after the window's start), which frame of its rate,
// the phases of the blink cadence at that frame, and how long drawing it took (the cells, the look and
// the picture handed to the display's library).
struct PresentedFrame {
  Nanoseconds sinceStart{0};
  std::int64_t index = 0;
  BlinkPhases phases;
  Nanoseconds drawing{0};
};

// The frames the window presents, a line each, appended to a file (--frame-log): on a set, the
// window's pace checked against the camera's. Each run begins with two lines of its own:
//
//   # orxterm frames at 24 a second: glyph blink 5 frames, cursor 3 frames
//   # nanoseconds frame glyphs cursor drawing-microseconds
//   41667012 1 on on 812
//
// then one line a frame: the nanoseconds from the window's start to the moment the frame was handed
// to the screen, the frame's index at the rate (frame n begins at n / rate seconds), whether
// blinking glyphs and the cursor are in their shown phase ("on") or not ("off"), and the
// microseconds its drawing took, which tell whether a look is too slow for the rate.
class FrameLog {
 public:
  // Opens the file to append to, created when missing; throws std::system_error.
  FrameLog(const std::filesystem::path& file, FrameRate rate);
  ~FrameLog();
  FrameLog(const FrameLog&) = delete;
  FrameLog& operator=(const FrameLog&) = delete;

  // Appends the frame's line. After a failed write nothing more is written, and failure() says why.
  void add(const PresentedFrame& frame);
  std::optional<std::string> failure() const { return failure_; }

 private:
  void append(const std::string& text);

  int fd_ = -1;
  std::optional<std::string> failure_;
};

}  // namespace orx
