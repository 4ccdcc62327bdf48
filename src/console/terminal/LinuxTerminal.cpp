#include "console/terminal/LinuxTerminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <system_error>
#include <type_traits>

#include "console/posix/BackgroundThread.hpp"

namespace orx {

namespace {

using SteadyClock = std::chrono::steady_clock;

// The VGA text blink: about 1.9 Hz, on and off in equal halves.
constexpr auto blinkHalfPeriod = std::chrono::milliseconds(264);
// How long pollKey idles for a key when none waits, so that a loop of polls does not spin. A key that
// arrives ends the idle at once, so this costs no key delay.
constexpr int pollIdleMilliseconds = 4;

Nanoseconds steadyNow() { return std::chrono::duration_cast<Nanoseconds>(SteadyClock::now().time_since_epoch()); }

std::atomic<LinuxTerminal*> activeTerminal{nullptr};
// Set on the soft-blink thread, which must not wait for its own frame in restore().
thread_local bool onBlinkThread = false;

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

void handleSignal(int signalNumber) {
  const int savedErrno = errno;
  LinuxTerminal* terminal = activeTerminal.load();
  if (signalNumber == SIGWINCH) {
    if (terminal != nullptr) terminal->noteResize();
  } else if (signalNumber == SIGTSTP) {
    if (terminal != nullptr) {
      terminal->stopProcess();
    } else {
      kill(getpid(), SIGSTOP);
    }
  } else {
    if (terminal != nullptr) terminal->restore();
    // SA_RESETHAND has put the default action back; the signal is delivered when the handler returns.
    raise(signalNumber);
  }
  errno = savedErrno;
}

void restoreActiveTerminal() {
  if (LinuxTerminal* terminal = activeTerminal.load()) terminal->restore();
}

}  // namespace

bool colourTermAllowsTrueColor(const char* colourTerm) {
  if (colourTerm == nullptr) return false;
  const std::string_view value = colourTerm;
  return value == "truecolor" || value == "24bit";
}

LinuxTerminal::LinuxTerminal(int inputFd, int outputFd, TerminalOptions options)
    : inputFd_(inputFd),
      outputFd_(outputFd),
      options_(options),
      renderer_(RenderStyle{options.trueColor, options.softBlink}) {
  if (tcgetattr(inputFd_, &original_) != 0) {
    throw std::system_error(errno, std::generic_category(), "the keyboard is not a terminal");
  }
  int wakePipe[2];
  if (pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    throw std::system_error(errno, std::generic_category(), "cannot make the wake-up pipe");
  }
  wakeRead_ = wakePipe[0];
  wakeWrite_ = wakePipe[1];
  rawModes_ = original_;
  rawModes_.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  rawModes_.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  rawModes_.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  rawModes_.c_cflag = (rawModes_.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB)) | CS8;
  rawModes_.c_cc[VMIN] = 1;
  rawModes_.c_cc[VTIME] = 0;
  enterRawMode();
  readTerminalSize();
  if (!options_.softBlink) return;
  try {
    blinker_ = startBackgroundThread([this] { blinkLoop(); });
  } catch (...) {
    restore();
    close(wakeRead_);
    close(wakeWrite_);
    throw;
  }
}

LinuxTerminal::~LinuxTerminal() {
  if (blinker_.joinable()) {
    {
      std::lock_guard lock(frameMutex_);
      stopBlinking_ = true;
    }
    blinkWake_.notify_all();
    blinker_.join();
  }
  restore();
  LinuxTerminal* self = this;
  activeTerminal.compare_exchange_strong(self, nullptr);
  close(wakeRead_);
  close(wakeWrite_);
}

void LinuxTerminal::enterRawMode() {
  tcsetattr(inputFd_, TCSADRAIN, &rawModes_);
  writeAll(terminalTakeOverSequence.data(), terminalTakeOverSequence.size());
  raw_ = true;
}

void LinuxTerminal::restore() {
  if (!raw_.exchange(false)) return;
  // A soft-blink frame already under way is let finish, so that nothing is drawn after the give-back.
  while (blinkDrawing_ && !onBlinkThread) {
    const timespec pause{0, 100'000};
    nanosleep(&pause, nullptr);
  }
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
  writeAll(sequence, length);
  tcsetattr(inputFd_, TCSADRAIN, &original_);
}

void LinuxTerminal::suspend(ScreenPosition cursor) {
  std::lock_guard lock(frameMutex_);
  const TerminalPosition position = renderer_.terminalPosition(cursor);
  restoreRow_ = position.row;
  restoreColumn_ = position.column;
  restore();
  const std::string_view underline = cursorMarkSequence(CursorShape::underline);
  writeAll(underline.data(), underline.size());
}

void LinuxTerminal::resume() {
  std::lock_guard lock(frameMutex_);
  enterRawMode();
  readTerminalSize();
}

void LinuxTerminal::readTerminalSize() {
  winsize size{};
  if (ioctl(outputFd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    renderer_.resize(size.ws_row, size.ws_col);
  } else {
    renderer_.resize(screenRows, screenColumns);
  }
}

void LinuxTerminal::noteResize() {
  resizePending_ = true;
  const char wake = 1;
  [[maybe_unused]] const auto written = write(wakeWrite_, &wake, 1);
}

void LinuxTerminal::stopProcess() {
  // While a command runs the terminal is the command's: it stays so after the stop.
  const bool wasRaw = raw_;
  restore();
  kill(getpid(), SIGSTOP);  // SIGSTOP, since a stop signal's default action may be discarded
  if (!wasRaw) return;
  enterRawMode();
  noteResize();
}

void LinuxTerminal::applyPendingResize() {
  if (!resizePending_.exchange(false)) return;
  std::lock_guard lock(frameMutex_);
  readTerminalSize();
  if (haveFrame_) renderAndWrite();
}

void LinuxTerminal::drainWakeUps() {
  char drained[64];
  while (read(wakeRead_, drained, sizeof drained) > 0) {
  }
}

void LinuxTerminal::update(const CellGrid& grid, int border, CursorView cursor) {
  applyPendingResize();
  std::lock_guard lock(frameMutex_);
  const TerminalPosition position = renderer_.terminalPosition(cursor.position);
  restoreRow_ = position.row;
  restoreColumn_ = position.column;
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
  renderAndWrite();
}

void LinuxTerminal::renderAndWrite() {
  if (!raw_) return;
  output_.clear();
  renderer_.render(frame_, frameBorder_, frameCursor_, blinkPhaseOn(), output_);
  writeAll(output_.data(), output_.size());
}

void LinuxTerminal::bell() {
  std::lock_guard lock(frameMutex_);
  writeAll("\a", 1);
}

void LinuxTerminal::writeAll(const char* data, std::size_t length) {
  while (length > 0) {
    const ssize_t written = write(outputFd_, data, length);
    if (written < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        pollfd ready{outputFd_, POLLOUT, 0};
        poll(&ready, 1, -1);
        continue;
      }
      return;  // the terminal is gone; nothing more can be shown
    }
    data += written;
    length -= static_cast<std::size_t>(written);
  }
}

bool LinuxTerminal::readInput(int timeoutMilliseconds) {
  pollfd ready[2] = {{inputFd_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
  const int count = poll(ready, 2, timeoutMilliseconds);
  if (count <= 0) return false;
  if ((ready[1].revents & POLLIN) != 0) {
    // The wake-up bytes only end the wait; the flag says that a resize is due. Drained before the flag
    // is read, a byte never stays behind to end every later wait at once, and a resize noted meanwhile
    // leaves a byte of its own.
    drainWakeUps();
    applyPendingResize();
  }
  if ((ready[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) return false;
  char bytes[256];
  const ssize_t length = read(inputFd_, bytes, sizeof bytes);
  if (length > 0) {
    decoder_.feed(std::string_view(bytes, static_cast<std::size_t>(length)), steadyNow());
    return true;
  }
  if (length < 0 && (errno == EINTR || errno == EAGAIN)) return false;
  // The end of input: the terminal has hung up.
  raise(SIGHUP);
  return false;
}

Key LinuxTerminal::waitKey() {
  for (;;) {
    applyPendingResize();
    const Nanoseconds now = steadyNow();
    if (const auto key = decoder_.nextKey(now)) return *key;
    int timeout = -1;
    if (const auto heldUntil = decoder_.heldUntil()) {
      timeout = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(*heldUntil - now).count());
      timeout = std::max(timeout, 0);
    }
    readInput(timeout);
  }
}

std::optional<Key> LinuxTerminal::pollKey() {
  applyPendingResize();
  if (const auto key = decoder_.nextKey(steadyNow())) return key;
  if (!readInput(pollIdleMilliseconds) && !decoder_.heldUntil()) return std::nullopt;
  return decoder_.nextKey(steadyNow());
}

void LinuxTerminal::discardKeys() {
  tcflush(inputFd_, TCIFLUSH);
  while (readInput(0)) {
  }
  decoder_.clear();
}

std::optional<ScreenPosition> LinuxTerminal::queryCursorPosition(Nanoseconds timeout) {
  writeAll("\x1b[6n", 4);
  const Nanoseconds deadline = steadyNow() + timeout;
  std::string received;
  std::optional<TerminalPosition> answer;
  while (!answer) {
    const Nanoseconds now = steadyNow();
    if (now >= deadline) break;
    pollfd ready{inputFd_, POLLIN, 0};
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
    if (poll(&ready, 1, static_cast<int>(wait)) <= 0) continue;
    char bytes[64];
    const ssize_t length = read(inputFd_, bytes, sizeof bytes);
    if (length <= 0) break;
    received.append(bytes, static_cast<std::size_t>(length));
    // The answer is ESC [ row ; column R.
    for (std::size_t start = received.find("\x1b["); start != std::string::npos;
         start = received.find("\x1b[", start + 1)) {
      int row = 0;
      int column = 0;
      char final = 0;
      int consumed = 0;
      const std::string tail = received.substr(start);
      if (std::sscanf(tail.c_str(), "\x1b[%d;%d%c%n", &row, &column, &final, &consumed) == 3 && final == 'R') {
        answer = TerminalPosition{row, column};
        received.erase(start, static_cast<std::size_t>(consumed));
        break;
      }
    }
  }
  decoder_.feed(received, steadyNow());
  if (!answer) return std::nullopt;
  std::lock_guard lock(frameMutex_);
  const TerminalPosition origin = renderer_.terminalPosition({1, 1});
  return ScreenPosition{std::clamp(answer->row - origin.row + 1, 1, screenRows),
                        std::clamp(answer->column - origin.column + 1, 1, screenColumns)};
}

bool LinuxTerminal::blinkPhaseOn() { return (steadyNow() / blinkHalfPeriod) % 2 == 0; }

void LinuxTerminal::blinkLoop() {
  onBlinkThread = true;
  std::unique_lock lock(frameMutex_);
  while (!stopBlinking_) {
    const auto nextFlip = (steadyNow() / blinkHalfPeriod + 1) * blinkHalfPeriod;
    blinkWake_.wait_until(lock, SteadyClock::time_point(nextFlip), [this] { return stopBlinking_; });
    if (stopBlinking_ || !haveFrame_ || !renderer_.showsBlinkingGlyphs()) continue;
    // Announced before renderAndWrite reads raw_: a restore() from a signal handler on the flow's
    // thread either waits for this frame or has turned raw_ off before it is drawn.
    blinkDrawing_ = true;
    renderAndWrite();
    blinkDrawing_ = false;
  }
}

void installTerminalSignalHandlers(LinuxTerminal& terminal) {
  static const bool exitHookInstalled = std::atexit(restoreActiveTerminal) == 0;
  (void)exitHookInstalled;
  activeTerminal = &terminal;
  struct sigaction action {};
  action.sa_handler = handleSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;
  for (const int signalNumber : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
    sigaction(signalNumber, &action, nullptr);
  }
  struct sigaction redraw {};
  redraw.sa_handler = handleSignal;
  sigemptyset(&redraw.sa_mask);
  redraw.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &redraw, nullptr);
  sigaction(SIGTSTP, &redraw, nullptr);
}

}  // namespace orx
