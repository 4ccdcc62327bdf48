/*
 * Opens a pseudo-terminal and keeps an emulated screen up to date with what is written to its
 * slave side. A reader thread moves bytes from the master into the screen and types the screen's
 * answers back. The mutex guards the screen and the received bytes, while an atomic time of last
 * activity lets settle wait for quiet without holding the lock.
 */
#include "PseudoTerminal.hpp"

#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <utility>

namespace orx::testing {

namespace {

std::chrono::steady_clock::rep ticksNow() { return std::chrono::steady_clock::now().time_since_epoch().count(); }

}  // namespace

termios modesOf(int fd) {
  termios modes{};
  tcgetattr(fd, &modes);
  return modes;
}

bool sameModes(const termios& a, const termios& b) {
  // Compares field by field, as the struct may contain padding; line speeds are not compared.
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag && a.c_cflag == b.c_cflag &&
         std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
}

PseudoTerminal::PseudoTerminal(int rows, int columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty failed");
}

PseudoTerminal::~PseudoTerminal() {
  close(slave_);
  close(master_);
}

void PseudoTerminal::resize(int rows, int columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ioctl(master_, TIOCSWINSZ, &size);
}

void PseudoTerminal::type(std::string_view bytes) {
  // A write may accept only part of the bytes, so the rest is sent again.
  while (!bytes.empty()) {
    const ssize_t written = write(master_, bytes.data(), bytes.size());
    if (written <= 0) throw std::runtime_error("cannot type into the pty");
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

PtyScreen::PtyScreen(PseudoTerminal& pty, int rows, int columns)
    : pty_(pty), screen_(rows, columns), lastActivity_(ticksNow()), reader_([this] { readLoop(); }) {}

PtyScreen::~PtyScreen() {
  // The reader polls for at most 10ms at a time, so it soon sees the flag without needing any
  // input.
  stop_ = true;
  reader_.join();
}

void PtyScreen::resize(int rows, int columns) {
  std::lock_guard lock(mutex_);
  screen_.resize(rows, columns);
}

void PtyScreen::settle() {
  using namespace std::chrono;
  const auto quiet = duration_cast<steady_clock::duration>(milliseconds(60)).count();
  // Quiet for a moment since the last bytes and since the call, so bytes just written are read too.
  const auto called = ticksNow();
  // Output that never pauses for 60ms would otherwise keep the test here for good.
  const auto giveUp = steady_clock::now() + seconds(5);
  while ((ticksNow() - lastActivity_ < quiet || ticksNow() - called < quiet) && steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(milliseconds(10));
  }
}

void PtyScreen::readLoop() {
  while (!stop_) {
    pollfd ready{pty_.master(), POLLIN, 0};
    if (poll(&ready, 1, 10) <= 0) continue;
    if ((ready.revents & POLLIN) == 0) {  // hung up: no writer yet, or none any more
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    char bytes[4096];
    const ssize_t length = read(pty_.master(), bytes, sizeof bytes);
    if (length <= 0) continue;
    std::string answers;
    {
      std::lock_guard lock(mutex_);
      received_.append(bytes, static_cast<std::size_t>(length));
      screen_.feed(std::string_view(bytes, static_cast<std::size_t>(length)));
      answers = screen_.takeAnswers();
    }
    // Typed after the lock is released, so a blocked write cannot hold up inspect.
    if (!answers.empty()) pty_.type(answers);
    // Set once the bytes are in the screen, so the quiet time counts from when they can be seen.
    lastActivity_ = ticksNow();
  }
}

}  // namespace orx::testing
