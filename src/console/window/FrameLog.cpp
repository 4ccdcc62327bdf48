/*
 * Writes a log of presented frames as text lines to a file descriptor held open for the object's
 * life. The heading lines and the frame lines take the same path through append(), so a failed
 * write of the heading is noted in failure_ rather than thrown, and silences every later line.
 */
#include "console/window/FrameLog.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

#include "console/posix/FileHelpers.hpp"

namespace orx {

FrameLog::FrameLog(const std::filesystem::path& file, FrameRate rate)
    : fd_(open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666)) {
  if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "cannot open");
  const BlinkCadence cadence = blinkCadenceAt(rate);
  append("# orxterm frames at " + frameRateName(rate) + " a second: glyph blink " +
         std::to_string(cadence.glyphFrames) + " frames, cursor " + std::to_string(cadence.cursorFrames) +
         " frames\n# nanoseconds frame glyphs cursor drawing-microseconds\n");
}

FrameLog::~FrameLog() { close(fd_); }

void FrameLog::add(const PresentedFrame& frame) {
  // The cast drops the fraction: 812,900 nanoseconds of drawing are logged as 812.
  append(std::to_string(frame.sinceStart.count()) + " " + std::to_string(frame.index) +
         (frame.phases.glyphsShown ? " on " : " off ") + (frame.phases.cursorShown ? "on " : "off ") +
         std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(frame.drawing).count()) + "\n");
}

void FrameLog::append(const std::string& text) {
  // Returning here also keeps the first failure's message from being overwritten.
  if (failure_) return;
  if (!writeAll(fd_, text)) failure_ = std::strerror(errno);
}

}  // namespace orx
