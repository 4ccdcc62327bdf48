#pragma once

#include <deque>
#include <optional>
#include <span>

#include "console/Platform.hpp"

namespace orx {

// What the show's control desk works on: the keys and the display of the stage.

// The keyboard with keys typed from elsewhere (the show's control desk) put before it: injected keys
// come first, in order, then the keyboard's own.
class InjectedKeys : public KeySource {
 public:
  explicit InjectedKeys(KeySource& keyboard) : keyboard_(keyboard) {}

  // Called on the flow's thread only.
  void inject(std::span<const Key> keys) { injected_.insert(injected_.end(), keys.begin(), keys.end()); }
  // Drops what the keyboard holds; injected keys stay.
  void discardKeyboard() { keyboard_.discardKeys(); }

  Key waitKey() override { return takeInjected().value_or(keyboard_.waitKey()); }
  std::optional<Key> pollKey() override {
    if (auto key = takeInjected()) return key;
    return keyboard_.pollKey();
  }
  std::optional<Key> waitKeyFor(Nanoseconds timeout) override {
    if (auto key = takeInjected()) return key;
    return keyboard_.waitKeyFor(timeout);
  }
  void discardKeys() override {
    injected_.clear();
    keyboard_.discardKeys();
  }
  void wakeWait() override { keyboard_.wakeWait(); }

 private:
  std::optional<Key> takeInjected() {
    if (injected_.empty()) return std::nullopt;
    const Key key = injected_.front();
    injected_.pop_front();
    return key;
  }

  KeySource& keyboard_;
  std::deque<Key> injected_;
};

// A display that can be blanked: black cells, black border and no cursor while the run goes on
// behind it; unblanked, it shows the grid as it stands.
class BlankableDisplay : public Display {
 public:
  explicit BlankableDisplay(Display& shown) : shown_(shown) {}

  void setBlanked(bool blanked) { blanked_ = blanked; }
  bool blanked() const { return blanked_; }

  void update(const CellGrid& grid, int border, CursorView cursor) override {
    if (!blanked_) {
      shown_.update(grid, border, cursor);
      return;
    }
    static const CellGrid black = [] {
      CellGrid cells;
      for (ScreenCell& cell : cells.cells()) cell = ScreenCell{' ', 0x00};
      return cells;
    }();
    shown_.update(black, 0, CursorView{cursor.position, CursorShape::hidden});
  }
  void bell() override { shown_.bell(); }

 private:
  Display& shown_;
  bool blanked_ = false;
};

}  // namespace orx
