#include "console/terminal/TerminalOutput.hpp"

#include <sys/ioctl.h>

#include <cstring>
#include <type_traits>

#include "console/posix/FileHelpers.hpp"
#include "console/terminal/SoftBlink.hpp"
#include "console/terminal/TerminalInput.hpp"

namespace orx {

TerminalOutput::TerminalOutput(int descriptor, RenderStyle style)
    : descriptor_(descriptor), softBlink_(style.softBlink), renderer_(style) {}

void TerminalOutput::readSize() {
  winsize size{};
  if (ioctl(descriptor_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    renderer_.resize(size.ws_row, size.ws_col);
  } else {
    renderer_.resize(screenRows, screenColumns);
  }
}

void TerminalOutput::present(const CellGrid& grid, int border, CursorView cursor) {
  std::lock_guard lock(mutex_);
  // The one-key waits update before every poll: an unchanged frame costs one comparison of bytes.
  static_assert(std::has_unique_object_representations_v<CellGrid>);
  if (haveFrame_ && renderer_.hasDrawn() && border == frameBorder_ && cursor == frameCursor_ &&
      std::memcmp(&grid, &frame_, sizeof grid) == 0) {
    return;
  }
  frame_ = grid;
  frameBorder_ = border;
  frameCursor_ = cursor;
  haveFrame_ = true;
  render();
}

void TerminalOutput::redrawForNewSize() {
  std::lock_guard lock(mutex_);
  readSize();
  if (haveFrame_) render();
}

void TerminalOutput::drawBlinkPhase() {
  std::lock_guard lock(mutex_);
  // Announced before render() reads drawing_: a stopDrawing() from a signal handler on the flow's
  // thread either waits for this frame or has turned drawing off before it is drawn.
  blinkFrameUnderWay_ = 1;
  if (haveFrame_ && renderer_.showsBlinkingGlyphs()) render();
  blinkFrameUnderWay_ = 0;
  blinkFrameUnderWay_.notify_all();
}

void TerminalOutput::write(std::string_view bytes) {
  std::lock_guard lock(mutex_);
  writeAll(descriptor_, bytes);  // a terminal that is gone can be shown nothing more
}

bool TerminalOutput::stopDrawing() {
  if (!drawing_.exchange(false)) return false;
  if (!SoftBlinkTimer::onTimerThread()) blinkFrameUnderWay_.wait(1);
  return true;
}

TerminalPosition TerminalOutput::positionOf(ScreenPosition position) {
  std::lock_guard lock(mutex_);
  return renderer_.terminalPosition(position);
}

void TerminalOutput::render() {
  if (!drawing_) return;
  bytes_.clear();
  renderer_.render(frame_, frameBorder_, frameCursor_, !softBlink_ || SoftBlinkTimer::phaseOn(steadyNow()), bytes_);
  writeAll(descriptor_, bytes_);
}

}  // namespace orx
