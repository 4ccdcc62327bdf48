#include "footage/ScreenReplay.hpp"

#include <vterm.h>

#include <algorithm>

#include "footage/ConsoleCells.hpp"

namespace orx {

ScreenReplay::ScreenReplay(const Recording& recording)
    : recording_(recording),
      vterm_(vterm_new(std::max(recording.rows, screenRows), std::max(recording.columns, screenColumns))),
      screen_(vterm_obtain_screen(vterm_)) {
  vterm_set_utf8(vterm_, 1);
  static const VTermScreenCallbacks callbacks = [] {
    VTermScreenCallbacks c{};
    c.settermprop = [](VTermProp property, VTermValue* value, void* self) {
      return onTermProp(property, value, self);
    };
    return c;
  }();
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  vterm_screen_reset(screen_, 1);
}

ScreenReplay::~ScreenReplay() { vterm_free(vterm_); }

int ScreenReplay::onTermProp(int property, void* value, void* self) {
  auto* replay = static_cast<ScreenReplay*>(self);
  const auto* v = static_cast<const VTermValue*>(value);
  if (property == VTERM_PROP_CURSORVISIBLE) replay->cursorVisible_ = v->boolean != 0;
  if (property == VTERM_PROP_CURSORSHAPE) replay->underline_ = v->number == VTERM_PROP_CURSORSHAPE_UNDERLINE;
  return 1;
}

void ScreenReplay::advanceTo(double time) {
  for (; nextBorder_ < recording_.borders.size() && recording_.borders[nextBorder_].time <= time; ++nextBorder_) {
    border_ = recording_.borders[nextBorder_].colour;
  }
  bool fed = false;
  for (; next_ < recording_.output.size() && recording_.output[next_].time <= time; ++next_) {
    const std::string& bytes = recording_.output[next_].bytes;
    vterm_input_write(vterm_, bytes.data(), bytes.size());
    fed = true;
  }
  if (fed) vterm_screen_flush_damage(screen_);
}

CellGrid ScreenReplay::cells() const { return consoleCellsOf(screen_); }

CursorView ScreenReplay::cursor() const {
  if (!cursorVisible_) return {};
  VTermPos position{};
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &position);
  return {{std::clamp(position.row + 1, 1, screenRows), std::clamp(position.col + 1, 1, screenColumns)},
          underline_ ? CursorShape::underline : CursorShape::halfBlock};
}

}  // namespace orx
