/*
 * Wraps a libvterm terminal: bytes go in through feed, and libvterm calls back during that call
 * with answers, bells and cursor properties, which are kept in members until asked for. The
 * screen's contents stay in libvterm and are converted on each call of cells().
 */
#include "footage/TerminalEmulator.hpp"

#include <vterm.h>

#include <utility>

#include "footage/ConsoleCells.hpp"

namespace orx {

TerminalEmulator::TerminalEmulator(int rows, int columns, bool alternateScreen)
    : vterm_(vterm_new(rows, columns)), screen_(vterm_obtain_screen(vterm_)) {
  vterm_set_utf8(vterm_, 1);
  vterm_output_set_callback(
      vterm_, [](const char* bytes, size_t length, void* self) {
        static_cast<TerminalEmulator*>(self)->answers_.append(bytes, length);
      },
      this);
  // libvterm keeps the pointer to this table, so it has to outlive the constructor. One table
  // serves all emulators, as each call brings its own object in self.
  static const VTermScreenCallbacks callbacks = [] {
    VTermScreenCallbacks c{};
    c.settermprop = [](VTermProp property, VTermValue* value, void* self) {
      return onTermProp(property, value, self);
    };
    c.bell = [](void* self) {
      ++static_cast<TerminalEmulator*>(self)->bells_;
      return 1;
    };
    return c;
  }();
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  if (alternateScreen) vterm_screen_enable_altscreen(screen_, 1);
  // The screen must be reset before use, and after the callbacks are set, so that the cursor
  // properties the reset announces reach this object.
  vterm_screen_reset(screen_, 1);
}

// The screen belongs to the terminal and is freed with it.
TerminalEmulator::~TerminalEmulator() { vterm_free(vterm_); }

// Takes plain int and void pointers so that the header needs no libvterm types. Returning 1 tells
// libvterm the property was accepted.
int TerminalEmulator::onTermProp(int property, void* value, void* self) {
  auto* emulator = static_cast<TerminalEmulator*>(self);
  const auto* v = static_cast<const VTermValue*>(value);
  if (property == VTERM_PROP_CURSORVISIBLE) emulator->cursorVisible_ = v->boolean != 0;
  if (property == VTERM_PROP_CURSORSHAPE) emulator->cursorShape_ = v->number;
  if (property == VTERM_PROP_CURSORBLINK) emulator->cursorBlinks_ = v->boolean != 0;
  return 1;
}

void TerminalEmulator::feed(std::string_view bytes) {
  vterm_input_write(vterm_, bytes.data(), bytes.size());
  vterm_screen_flush_damage(screen_);
}

void TerminalEmulator::resize(int rows, int columns) { vterm_set_size(vterm_, rows, columns); }

CellGrid TerminalEmulator::cells() const { return consoleCellsOf(screen_); }

ScreenPosition TerminalEmulator::cursorPosition() const {
  VTermPos position{};
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &position);
  // libvterm counts from 0, the console from 1.
  return {position.row + 1, position.col + 1};
}

std::string TerminalEmulator::takeAnswers() { return std::exchange(answers_, {}); }

}  // namespace orx
