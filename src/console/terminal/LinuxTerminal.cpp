#include "console/terminal/LinuxTerminal.hpp"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "console/posix/FileHelpers.hpp"

namespace orx {

namespace {


// Writes a decimal number without the library, for the signal handlers.
std::size_t appendDecimal(char* out, int number) {
  char digits[12];
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number > 0 && count < sizeof digits);
  for (std::size_t i = 0; i < count; ++i) out[i] = digits[count - 1 - i];
  return count;
}

}  // namespace

bool colourTermAllowsTrueColor(const char* colourTerm) {
  if (colourTerm == nullptr) return false;
  const std::string_view value = colourTerm;
  return value == "truecolor" || value == "24bit";
}

LinuxTerminal::LinuxTerminal(int inputFd, int outputFd, TerminalOptions options)
    : outputFd_(outputFd),
      rawMode_(inputFd),
      output_(outputFd, RenderStyle{options.trueColor, options.softBlink, options.backgroundColourErase}),
      input_(inputFd) {
  takeOver();
  output_.readSize();
  if (!options.softBlink) return;
  try {
    softBlink_ = std::make_unique<SoftBlinkTimer>([this] { output_.drawBlinkPhase(); });
  } catch (...) {
    restore();
    throw;
  }
}

LinuxTerminal::~LinuxTerminal() {
  softBlink_.reset();
  restore();
  releaseTerminalSignalHandlers(*this);
}

void LinuxTerminal::takeOver() {
  rawMode_.enter();
  writeAll(outputFd_, terminalTakeOverSequence);
  output_.startDrawing();
}

void LinuxTerminal::restore() {
  if (!output_.stopDrawing()) return;
  char sequence[64];
  std::size_t length = 0;
  sequence[length++] = '\x18';  // CAN: ends a sequence that a signal may have cut short
  sequence[length++] = '\x1b';
  sequence[length++] = '[';
  length += appendDecimal(sequence + length, restoreRow_.load());
  sequence[length++] = ';';
  length += appendDecimal(sequence + length, restoreColumn_.load());
  sequence[length++] = 'H';
  std::memcpy(sequence + length, terminalGiveBackSequence.data(), terminalGiveBackSequence.size());
  length += terminalGiveBackSequence.size();
  // Not through the output's lock: a signal handler may have interrupted a frame that holds it.
  writeAll(outputFd_, std::string_view(sequence, length));
  if (const int error = rawMode_.leave(); error != 0) restoreError_ = error;
}

void LinuxTerminal::noteCursorForRestore(ScreenPosition position) {
  const TerminalPosition onTerminal = output_.positionOf(position);
  restoreRow_ = onTerminal.row;
  restoreColumn_ = onTerminal.column;
}

void LinuxTerminal::suspend(ScreenPosition cursor) {
  noteCursorForRestore(cursor);
  restore();
  writeAll(outputFd_, cursorMarkSequence(CursorShape::underline));
}

void LinuxTerminal::resume() {
  takeOver();
  output_.redrawForNewSize();
}

void LinuxTerminal::noteResize() { input_.noteResize(); }

void LinuxTerminal::stopProcess() {
  // While a command runs the terminal is the command's: it stays so after the stop.
  const bool wasRaw = rawMode_.entered();
  restore();
  kill(getpid(), SIGSTOP);  // SIGSTOP, since a stop signal's default action may be discarded
  if (!wasRaw) return;
  // A terminal that refuses raw mode now cannot be drawn on; the next give-back has nothing to undo.
  try {
    takeOver();
  } catch (...) {
    return;
  }
  noteResize();
}

void LinuxTerminal::applyPendingResize() {
  if (input_.takeResize()) output_.redrawForNewSize();
}

void LinuxTerminal::update(const CellGrid& grid, int border, CursorView cursor) {
  applyPendingResize();
  noteCursorForRestore(cursor.position);
  output_.present(grid, border, cursor);
}

void LinuxTerminal::bell() { output_.write("\a"); }

Key LinuxTerminal::waitKey() {
  return input_.waitKey([this] { applyPendingResize(); });
}

std::optional<Key> LinuxTerminal::pollKey() {
  applyPendingResize();
  return input_.nextKey();
}

std::optional<Key> LinuxTerminal::waitKeyFor(Nanoseconds timeout) {
  applyPendingResize();
  return input_.waitKeyFor(timeout);
}

void LinuxTerminal::discardKeys() { input_.discard(); }

std::optional<ScreenPosition> LinuxTerminal::queryCursorPosition(Nanoseconds timeout) {
  output_.write("\x1b[6n");
  const auto answer = input_.awaitCursorReport(timeout);
  if (!answer) return std::nullopt;
  const TerminalPosition origin = output_.positionOf({1, 1});
  return ScreenPosition{std::clamp(answer->row - origin.row + 1, 1, screenRows),
                        std::clamp(answer->column - origin.column + 1, 1, screenColumns)};
}

}  // namespace orx
