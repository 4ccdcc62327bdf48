/*
 * Plays a recording into a terminal emulator up to a given time. Two indexes remember the next
 * output and border event, so each advanceTo goes on where the last one stopped and cannot go
 * back.
 */
#include "footage/ScreenReplay.hpp"

#include <vterm.h>

#include <algorithm>

namespace orx {

// Never smaller than the console's screen, whatever the header says. The recording is kept by
// reference and must outlive the replay.
ScreenReplay::ScreenReplay(const Recording& recording)
    : recording_(recording),
      emulator_(std::max(recording.rows, screenRows), std::max(recording.columns, screenColumns)) {}

void ScreenReplay::advanceTo(double time) {
  for (; nextBorder_ < recording_.borders.size() && recording_.borders[nextBorder_].time <= time; ++nextBorder_) {
    border_ = recording_.borders[nextBorder_].colour;
  }
  for (; next_ < recording_.output.size() && recording_.output[next_].time <= time; ++next_) {
    emulator_.feed(recording_.output[next_].bytes);
  }
  emulator_.takeAnswers();  // nobody to send them to
}

CellGrid ScreenReplay::cells() const { return emulator_.cells(); }

CursorView ScreenReplay::cursor() const {
  if (!emulator_.cursorVisible()) return {};
  const ScreenPosition position = emulator_.cursorPosition();
  // A recording larger than the console can leave the cursor outside it; it is then held at the
  // nearest edge.
  return {{std::clamp(position.row, 1, screenRows), std::clamp(position.column, 1, screenColumns)},
          emulator_.cursorShape() == VTERM_PROP_CURSORSHAPE_UNDERLINE ? CursorShape::underline
                                                                      : CursorShape::halfBlock};
}

}  // namespace orx
