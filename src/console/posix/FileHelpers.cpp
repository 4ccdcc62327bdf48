#include "console/posix/FileHelpers.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace orx {

namespace {

std::system_error systemError(int error, const std::string& what) {
  return std::system_error(error, std::generic_category(), what);
}

// A file system that cannot sync a file (EINVAL) has nothing more to write out.
bool syncToDisk(int descriptor) { return ::fsync(descriptor) == 0 || errno == EINVAL; }

// The rename is already done when this runs, so a folder that cannot be synced loses nothing.
void syncFolder(const std::filesystem::path& folder) {
  const int descriptor = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return;
  ::fsync(descriptor);
  ::close(descriptor);
}

}  // namespace

bool writeAll(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        pollfd ready{descriptor, POLLOUT, 0};
        ::poll(&ready, 1, -1);
        continue;
      }
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

std::string readFile(const std::filesystem::path& path, std::size_t limit) {
  // O_NONBLOCK: a pipe of that name must not hold the open until someone writes to it.
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (descriptor < 0) throw systemError(errno, "cannot read");
  std::string bytes;
  char buffer[65536];
  while (bytes.size() < limit) {
    const std::size_t wanted = std::min(sizeof buffer, limit - bytes.size());
    const ssize_t got = ::read(descriptor, buffer, wanted);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int error = errno;
      ::close(descriptor);
      throw systemError(error, "cannot read");
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(descriptor);
  return bytes;
}

ReplacementFile::ReplacementFile(std::filesystem::path target) : target_(std::move(target)) {
  static std::atomic<unsigned> attemptCounter{0};
  constexpr int maxAttempts = 100;
  std::string base(".");
  base.append(target_.filename().string()).append(".").append(std::to_string(::getpid())).append("-");
  for (int attempt = 0; attempt < maxAttempts; ++attempt) {
    temporary_ = target_.parent_path() / (base + std::to_string(attemptCounter++) + ".tmp");
    descriptor_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor_ >= 0 || errno != EEXIST) break;
  }
  if (descriptor_ < 0) {
    throw FileReplaceError(FileReplaceError::Step::creating, errno, "cannot write");
  }
}

ReplacementFile::~ReplacementFile() {
  if (descriptor_ >= 0) ::close(descriptor_);
  if (!committed_) ::unlink(temporary_.c_str());
}

void ReplacementFile::write(std::string_view bytes) {
  if (!writeAll(descriptor_, bytes)) {
    throw FileReplaceError(FileReplaceError::Step::writing, errno, "cannot write");
  }
}

void ReplacementFile::finish() {
  if (descriptor_ < 0) return;
  const bool synced = syncToDisk(descriptor_);
  const int syncError = errno;
  const int descriptor = descriptor_;
  descriptor_ = -1;
  // close() reports a write the system could not finish, as on some network file systems.
  if (::close(descriptor) != 0 || !synced) {
    throw FileReplaceError(FileReplaceError::Step::writing, synced ? errno : syncError,
                           "cannot write");
  }
}

void ReplacementFile::commit() {
  finish();
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
    throw FileReplaceError(FileReplaceError::Step::renaming, errno, "cannot write");
  }
  committed_ = true;
  syncFolder(target_.parent_path());
}

void replaceFile(const std::filesystem::path& path, std::string_view bytes) {
  ReplacementFile file(path);
  file.write(bytes);
  file.commit();
}

// A handler that does nothing, rather than an ignored signal: an ignored signal would stay ignored in
// every command the program runs, while a handler falls back to the default there.
void catchFileSizeSignal() {
  struct sigaction current {};
  if (::sigaction(SIGXFSZ, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) return;
  struct sigaction doNothing {};
  doNothing.sa_handler = [](int) {};
  sigemptyset(&doNothing.sa_mask);
  doNothing.sa_flags = SA_RESTART;
  ::sigaction(SIGXFSZ, &doNothing, nullptr);
}

}  // namespace orx
