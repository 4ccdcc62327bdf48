#include "records/RecordLock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

namespace orx {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds retryPause{5};

// Read and write where allowed; a lock file that another user made (0644 under the usual umask) or
// one in a folder that cannot be written opens for reading, which flock takes in either mode.
int openLockFile(const std::filesystem::path& directory) {
  const std::filesystem::path path = directory / std::string(recordLockFileName);
  const int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
  if (descriptor >= 0) return descriptor;
  return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
}

}  // namespace

RecordLock::RecordLock(const std::filesystem::path& directory, Mode mode, std::chrono::milliseconds timeout)
    : descriptor_(openLockFile(directory)) {
  if (descriptor_ < 0) return;
  const int operation = (mode == Mode::shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
  const auto deadline = Clock::now() + timeout;
  while (::flock(descriptor_, operation) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) {
      // A file system without flock (ENOLCK) is treated like a folder without a lock file.
      ::close(descriptor_);
      descriptor_ = -1;
      return;
    }
    if (Clock::now() >= deadline) {
      busy_ = true;
      return;
    }
    std::this_thread::sleep_for(retryPause);
  }
}

// Closing the lock file lets go of the lock.
RecordLock::~RecordLock() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

}  // namespace orx
