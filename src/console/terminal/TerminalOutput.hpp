#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>

#include "console/CellGrid.hpp"
#include "console/Platform.hpp"
#include "console/terminal/TerminalRenderer.hpp"

namespace orx {

// What the terminal shows: the last frame, drawn by difference through the renderer in one write per
// frame. Frames are drawn only while drawing is on (the terminal is the program's); the soft blink
// draws from its own thread, and stopDrawing() waits for a frame of it already under way.
class TerminalOutput {
 public:
  TerminalOutput(int descriptor, RenderStyle style);

  // Learns the terminal's size; the next frame is drawn in full.
  void readSize();
  // Shows the frame; an unchanged one costs one comparison of bytes.
  void present(const CellGrid& grid, int border, CursorView cursor);
  // Learns the size again and redraws the last frame, if any.
  void redrawForNewSize();
  // Draws the last frame in the current blink phase (the soft blink's flip).
  void drawBlinkPhase();
  // Writes bytes as they are, between frames.
  void write(std::string_view bytes);

  void startDrawing() { drawing_ = true; }
  // Stops drawing, after any soft-blink frame under way; false when drawing was already off. Safe in a
  // signal handler.
  bool stopDrawing();

  TerminalPosition positionOf(ScreenPosition position);

 private:
  void render();

  int descriptor_;
  bool softBlink_;
  std::atomic<bool> drawing_{false};
  // 1 while the soft blink draws a frame. An int, so that the wait is a futex wait: safe in a signal
  // handler.
  std::atomic<int> blinkFrameUnderWay_{0};

  std::mutex mutex_;  // the renderer and the last frame, shared with the soft blink
  TerminalRenderer renderer_;
  CellGrid frame_;
  int frameBorder_ = 0;
  CursorView frameCursor_;
  bool haveFrame_ = false;
  std::string bytes_;
};

}  // namespace orx
