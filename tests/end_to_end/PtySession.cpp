/*
 * Runs a program on a pseudo-terminal and keeps its output twice: as raw bytes in output_ and as a
 * decoded screen in terminal_. Only pump reads the master end, and the two waits call it in short
 * slices until their condition holds or the deadline passes, so the screen moves on only while a
 * test pumps or waits. The text and cell readers look at the screen as last pumped. Both ends of
 * the pty stay open for the life of the session, which lets the modes be read at any point.
 */
#include "PtySession.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace orx::testing {

namespace {

using Clock = std::chrono::steady_clock;

// The leading byte tells the length and each following byte carries six bits. For 0xE9 the second
// branch gives 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
void appendUtf8(std::string& text, std::uint32_t code) {
  if (code < 0x80) {
    text.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    text.push_back(static_cast<char>(0xC0 | (code >> 6)));
    text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    text.push_back(static_cast<char>(0xE0 | (code >> 12)));
    text.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    text.push_back(static_cast<char>(0xF0 | (code >> 18)));
    text.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    text.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// The launch's program on the terminal `follower` in its folder, with TERM=xterm-256color and
// COLORTERM removed unless the launch's changes (the later of two for one name) say otherwise.
ChildSetup setupFor(const PtyLaunch& launch, const std::string& follower) {
  std::vector<std::pair<std::string, std::optional<std::string>>> changes = {{"TERM", "xterm-256color"},
                                                                             {"COLORTERM", std::nullopt}};
  // The launch's changes come after the defaults, because the loop below lets the later entry win.
  changes.insert(changes.end(), launch.environment.begin(), launch.environment.end());
  ChildSetup setup{.folder = launch.directory, .terminal = follower};
  setup.arguments = {launch.program};
  setup.arguments.insert(setup.arguments.end(), launch.arguments.begin(), launch.arguments.end());
  for (const auto& [name, value] : changes) {
    // Both lists are cleared of the name first, so it ends up in just one of them: TERM set to
    // dumb by the launch leaves TERM=dumb alone. The "=" in the prefix keeps TERM from also
    // matching TERMINFO.
    std::erase_if(setup.variables, [&name](const std::string& variable) { return variable.starts_with(name + "="); });
    std::erase(setup.removed, name);
    if (value) {
      setup.variables.push_back(name + "=" + *value);
    } else {
      setup.removed.push_back(name);
    }
  }
  return setup;
}

}  // namespace

PtySession::PtySession(const PtyLaunch& launch) {
  winsize size{};
  // The same 25 by 80 as terminal_ and the loops of rowText and screenText; these must change
  // together, or the program would draw for another screen than the one read.
  size.ws_row = 25;
  size.ws_col = 80;
  if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
    throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
  }
  // Programs of other sessions started later must not keep this pty open.
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slave_, F_SETFD, FD_CLOEXEC);
  // Must come before startChild, while the program cannot have touched the modes yet.
  tcgetattr(slave_, &modesAtStart_);

  const char* follower = ptsname(master_);
  if (follower == nullptr) throw std::runtime_error(std::string("ptsname: ") + std::strerror(errno));
  child_ = startChild(setupFor(launch, follower));
  // The follower stays open here too, so that the pty outlives the program and its modes can be read
  // after it has ended.
}

PtySession::~PtySession() {
  // At once: a test that ends with the program still running has no use for its last words.
  if (child_) child_->stop(SIGKILL);
  // Closed only after the program is stopped, since closing the master would hang up its terminal.
  close(master_);
  close(slave_);
}

void PtySession::signal(int number) { child_->signal(number); }

void PtySession::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(master_, bytes.data(), bytes.size());
    if (written < 0) {
      // Interrupted before any byte was taken, so the same bytes are tried again. A partial write
      // instead moves the view forward below.
      if (errno == EINTR) continue;
      throw std::runtime_error(std::string("write to pty: ") + std::strerror(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

bool PtySession::pump(Milliseconds timeout) {
  pollfd ready{master_, POLLIN, 0};
  // A timeout, a failed poll and a hangup without data all give false, so false does not mean that
  // the program has ended.
  if (poll(&ready, 1, static_cast<int>(timeout.count())) <= 0 || (ready.revents & POLLIN) == 0) return false;
  char buffer[16384];
  const ssize_t got = read(master_, buffer, sizeof buffer);
  if (got <= 0) return false;
  output_.append(buffer, static_cast<std::size_t>(got));
  terminal_.feed(std::string_view(buffer, static_cast<std::size_t>(got)));
  // What a real terminal answers (to CSI 6n and the like) goes back to the program.
  if (const std::string answers = terminal_.takeAnswers(); !answers.empty()) write(answers);
  return true;
}

bool PtySession::waitForText(std::string_view text, Milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (true) {
    // The screen is checked before the clock: text already there succeeds even with a zero
    // timeout, and what the last pump brought is still seen. Text left from an earlier step
    // matches too.
    if (screenText().find(text) != std::string::npos) return true;
    const auto left = std::chrono::duration_cast<Milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    // With 30 ms left the slice is 30, not 50, which keeps the wait within its deadline.
    pump(std::min(left, Milliseconds(50)));
  }
}

std::optional<int> PtySession::waitForExit(Milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  std::optional<int> status;
  while (!(status = child_->exitStatusWithin(Milliseconds(0)))) {
    if (Clock::now() >= deadline) return std::nullopt;
    // Reading goes on while waiting, as a program blocked on a full pty would never get to its
    // end.
    pump(Milliseconds(20));
  }
  // The last output can still lie in the pty after the exit; this drains it until 20 ms pass with
  // nothing read.
  while (pump(Milliseconds(20))) {
  }
  return status;
}

VTermScreenCell PtySession::cellAsWritten(int row, int column) const {
  VTermScreenCell cell{};
  // Callers count from 1 and libvterm from 0: row 25, column 80 is position 24, 79.
  vterm_screen_get_cell(terminal_.screen(), VTermPos{row - 1, column - 1}, &cell);
  return cell;
}

VTermScreenCell PtySession::cell(int row, int column) const {
  VTermScreenCell cell = cellAsWritten(row, column);
  vterm_screen_convert_color_to_rgb(terminal_.screen(), &cell.fg);
  vterm_screen_convert_color_to_rgb(terminal_.screen(), &cell.bg);
  return cell;
}

std::string PtySession::rowText(int row) const {
  std::string text;
  for (int column = 1; column <= 80; ++column) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(terminal_.screen(), VTermPos{row - 1, column - 1}, &cell);
    // A cell never written holds 0 and becomes a space, so that later text keeps its column. Only
    // the first code point of a cell is taken; combining marks are left out.
    appendUtf8(text, cell.chars[0] == 0 ? ' ' : cell.chars[0]);
  }
  return text;
}

std::string PtySession::screenText() const {
  std::string text;
  // The newline after a row keeps a search from matching text that runs over from one row to the
  // next.
  for (int row = 1; row <= 25; ++row) text += rowText(row) + "\n";
  return text;
}

termios PtySession::modesNow() const {
  termios modes{};
  tcgetattr(slave_, &modes);
  return modes;
}

bool sameModes(const termios& a, const termios& b) {
  // Compared field by field, so padding and the separate speed fields do not count.
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
}

}  // namespace orx::testing
