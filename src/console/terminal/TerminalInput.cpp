#include "console/terminal/TerminalInput.hpp"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <string_view>
#include <system_error>

namespace orx {

Nanoseconds steadyNow() {
  return std::chrono::duration_cast<Nanoseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

TerminalInput::TerminalInput(int descriptor) : descriptor_(descriptor) {
  int wakePipe[2];
  if (pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    throw std::system_error(errno, std::generic_category(), "cannot make the wake-up pipe");
  }
  wakeRead_ = wakePipe[0];
  wakeWrite_ = wakePipe[1];
}

TerminalInput::~TerminalInput() {
  close(wakeRead_);
  close(wakeWrite_);
}

void TerminalInput::noteResize() {
  resizePending_ = true;
  const char wake = 1;
  [[maybe_unused]] const auto written = write(wakeWrite_, &wake, 1);
}

void TerminalInput::wake() {
  woken_ = true;
  const char wake = 1;
  [[maybe_unused]] const auto written = write(wakeWrite_, &wake, 1);
}

bool TerminalInput::read(int timeoutMilliseconds) {
  pollfd ready[2] = {{descriptor_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
  if (poll(ready, 2, timeoutMilliseconds) <= 0) return false;
  if ((ready[1].revents & POLLIN) != 0) {
    // The wake-up bytes only end the wait; the flag says that a resize is due. Drained before the flag
    // is read, a byte never stays behind to end every later wait at once, and a resize noted meanwhile
    // leaves a byte of its own.
    char drained[64];
    while (::read(wakeRead_, drained, sizeof drained) > 0) {
    }
  }
  if ((ready[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) return false;
  char bytes[256];
  const ssize_t length = ::read(descriptor_, bytes, sizeof bytes);
  if (length > 0) {
    decoder_.feed(std::string_view(bytes, static_cast<std::size_t>(length)), steadyNow());
    return true;
  }
  if (length < 0 && (errno == EINTR || errno == EAGAIN)) return false;
  // The end of input: the terminal has hung up.
  raise(SIGHUP);
  return false;
}

int TerminalInput::timeoutUntilHeldBytes() const {
  const auto heldUntil = decoder_.heldUntil();
  if (!heldUntil) return -1;
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*heldUntil - steadyNow()).count();
  return static_cast<int>(std::max<decltype(wait)>(wait, 0));
}

std::optional<Key> TerminalInput::nextKey() {
  // How long a poll idles for a key when none waits, so that a loop of polls does not spin. A key that
  // arrives ends the idle at once, so this costs no key delay.
  constexpr int pollIdleMilliseconds = 4;
  if (const auto key = decoder_.nextKey(steadyNow())) return key;
  if (!read(pollIdleMilliseconds) && !decoder_.heldUntil()) return std::nullopt;
  return decoder_.nextKey(steadyNow());
}

std::optional<Key> TerminalInput::waitKeyFor(Nanoseconds timeout) {
  const Nanoseconds deadline = steadyNow() + timeout;
  for (;;) {
    if (const auto key = decoder_.nextKey(steadyNow())) return key;
    const Nanoseconds now = steadyNow();
    if (now >= deadline || woken_.exchange(false)) return std::nullopt;
    int wait = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count());
    if (const int held = timeoutUntilHeldBytes(); held >= 0) wait = std::min(wait, held);
    read(wait);
  }
}

void TerminalInput::discard() {
  tcflush(descriptor_, TCIFLUSH);
  while (read(0)) {
  }
  decoder_.clear();
}

std::optional<CursorReport> TerminalInput::awaitCursorReport(Nanoseconds timeout) {
  decoder_.expectCursorReport();
  const Nanoseconds deadline = steadyNow() + timeout;
  for (;;) {
    if (const auto report = decoder_.takeCursorReport()) return report;
    const Nanoseconds now = steadyNow();
    if (now >= deadline) return std::nullopt;
    read(static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count()));
  }
}

}  // namespace orx
