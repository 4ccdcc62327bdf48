/*
 * Supplies scripted keys and a Console wired to fakes. Keys wait in two queues, and one later key
 * moves over whenever the first queue is found empty; a discard clears only the first. Once both
 * are empty, waiting throws at once, while polling throws only after too many empty polls in a
 * row.
 */
#include "support/Fakes.hpp"

#include "console/posix/ScreenImageFile.hpp"

namespace orx::testing {

void ScriptedKeys::type(std::string_view text) {
  for (char c : text) keys_.push_back(Key::character(static_cast<std::uint8_t>(c)));
}

void ScriptedKeys::line(std::string_view text) {
  type(text);
  keys_.push_back(Key::character(13));
}

void ScriptedKeys::press(Key key) { keys_.push_back(key); }

void ScriptedKeys::pressLater(Key key) { laterKeys_.push_back(key); }

Key ScriptedKeys::waitKey() {
  if (keys_.empty() && !laterKeys_.empty()) {
    keys_.push_back(laterKeys_.front());
    laterKeys_.pop_front();
  }
  if (keys_.empty()) throw ScriptExhausted();
  Key key = keys_.front();
  keys_.pop_front();
  emptyPolls_ = 0;
  return key;
}

std::optional<Key> ScriptedKeys::pollKey() {
  if (keys_.empty() && laterKeys_.empty()) {
    // At the default limit the 100001st empty poll throws; waitKey sets the count back to 0.
    if (++emptyPolls_ > emptyPollLimit) throw ScriptExhausted();
    return std::nullopt;
  }
  return waitKey();
}

// The fakes passed here are declared before console in the rig, so they are built first and
// destroyed after it.
ConsoleRig::ConsoleRig(std::filesystem::path imageDirectory)
    : console(ConsoleServices{display, keys, clock, tones, date, commands,
                              screenImagesIn(std::move(imageDirectory)),
                              [this] { ++recordFilesClosed; }}) {}

std::string rowText(const CellGrid& grid, int row, int from, int to) {
  std::string text;
  for (int column = from; column <= to; ++column) text.push_back(static_cast<char>(grid.at(row, column).character));
  return text;
}

ScreenPosition cursorOf(const Console& console) {
  return {console.state().cursorRow, console.state().cursorColumn};
}

}  // namespace orx::testing
