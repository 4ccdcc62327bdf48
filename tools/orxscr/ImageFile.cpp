/*
 * Turns a cell grid into the bytes of a screen image file, and moves whole files between memory
 * and disk with POSIX calls. The writer fills a temporary file next to the target, then sets its
 * mode, syncs, closes and renames it, in that order. A failed open, read, write or rename is
 * thrown as std::system_error built from errno.
 */
#include "ImageFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

namespace orx {
namespace {

constexpr std::uint8_t imageMark = 0xFD;
constexpr std::uint16_t textScreenSegment = 0xB800;
constexpr std::uint16_t textScreenSize = screenRows * screenColumns * 2;

// Low byte first whatever the host's byte order: 0xB800 goes out as 00 B8.
void appendWord(std::string& bytes, std::uint16_t word) {
  bytes += static_cast<char>(word & 0xFF);
  bytes += static_cast<char>(word >> 8);
}

std::system_error lastSystemError(const std::string& what) {
  return std::system_error(errno, std::generic_category(), what);
}

// Closes and removes the temporary file unless it has been renamed into place.
class TemporaryFile {
 public:
  // Beside the target because rename cannot cross file systems. mkstemp replaces the X's inside
  // name_, so name_ is the real file from here on.
  explicit TemporaryFile(const std::filesystem::path& beside) : name_(beside.string() + ".XXXXXX") {
    descriptor_ = mkstemp(name_.data());
    if (descriptor_ < 0) throw lastSystemError("cannot write");
  }
  ~TemporaryFile() {
    if (descriptor_ >= 0) close(descriptor_);
    if (!renamed_) unlink(name_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  void write(std::string_view bytes) {
    while (!bytes.empty()) {
      // write may take fewer bytes than offered; what it took is cut from the front and the rest
      // is offered again.
      const ssize_t written = ::write(descriptor_, bytes.data(), bytes.size());
      if (written < 0 && errno == EINTR) continue;
      if (written < 0) throw lastSystemError("cannot write");
      bytes.remove_prefix(static_cast<std::size_t>(written));
    }
  }

  // mkstemp makes the file private; an image is an ordinary file, readable as the umask allows.
  void renameTo(const std::filesystem::path& path) {
    // The umask can be read only by setting it, so it is put back at once. A mask of 022 gives
    // mode 0644.
    const mode_t mask = umask(0);
    umask(mask);
    if (fchmod(descriptor_, 0666 & ~mask) != 0) throw lastSystemError("cannot write");
    // The data must be on disk before the rename, or a crash could leave the new name on an
    // incomplete file.
    if (fsync(descriptor_) != 0) throw lastSystemError("cannot write");
    const int closed = close(descriptor_);
    // Cleared before the result is checked, so that the destructor never closes the same number
    // twice.
    descriptor_ = -1;
    if (closed != 0) throw lastSystemError("cannot write");
    if (rename(name_.c_str(), path.c_str()) != 0) throw lastSystemError("cannot write");
    renamed_ = true;
  }

 private:
  std::string name_;
  int descriptor_ = -1;
  bool renamed_ = false;
};

}  // namespace

std::string screenImageFileBytes(const CellGrid& grid) {
  std::string bytes;
  bytes.reserve(7 + textScreenSize);
  bytes += static_cast<char>(imageMark);
  appendWord(bytes, textScreenSegment);
  appendWord(bytes, 0);
  appendWord(bytes, textScreenSize);
  for (const ScreenCell& cell : grid.cells()) {
    bytes += static_cast<char>(cell.character);
    bytes += static_cast<char>(cell.attribute);
  }
  return bytes;
}

std::string readWholeFile(const std::filesystem::path& path) {
  const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) throw lastSystemError("cannot read");
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(descriptor, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      // Built before close, which may change errno.
      const auto failure = lastSystemError("cannot read");
      close(descriptor);
      throw failure;
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  close(descriptor);
  return bytes;
}

void replaceFile(const std::filesystem::path& path, std::string_view bytes) {
  TemporaryFile temporary(path);
  temporary.write(bytes);
  temporary.renameTo(path);
}

}  // namespace orx
