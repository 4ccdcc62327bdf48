/*
 * Saves the terminal's modes once at construction, derives the raw set from that copy, and
 * switches between the two with tcsetattr.
 */
#include "console/terminal/RawMode.hpp"

#include <cerrno>
#include <system_error>

namespace orx {

RawModeGuard::RawModeGuard(int descriptor) : descriptor_(descriptor) {
  if (tcgetattr(descriptor_, &original_) != 0) {
    throw std::system_error(errno, std::generic_category(), "the keyboard is not a terminal");
  }
  raw_ = original_;
  raw_.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw_.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw_.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw_.c_cflag = (raw_.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB)) | CS8;
  // With VMIN 1 and VTIME 0 a blocking read returns as soon as one byte is there.
  raw_.c_cc[VMIN] = 1;
  raw_.c_cc[VTIME] = 0;
}

RawModeGuard::~RawModeGuard() { leave(); }

void RawModeGuard::enter() {
  if (tcsetattr(descriptor_, TCSADRAIN, &raw_) != 0) {
    throw std::system_error(errno, std::generic_category(), "the terminal refuses raw mode");
  }
  entered_ = true;
}

int RawModeGuard::leave() {
  // The exchange lets one caller restore the modes: a later leave(), such as the destructor's
  // after a signal handler's, returns 0 at once.
  if (!entered_.exchange(false)) return 0;
  // A signal may interrupt the drain of output that TCSADRAIN waits for.
  while (tcsetattr(descriptor_, TCSADRAIN, &original_) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

}  // namespace orx
