#include "console/ScreenImage.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "console/ConsoleFailure.hpp"

namespace orx {

namespace {

constexpr std::size_t headerSize = 7;
constexpr std::uint32_t screenAddress = 0xB8000;
constexpr std::uint32_t screenBytes = screenRows * screenColumns * 2;

using Kind = ScreenImageFailure::Kind;

// File names are looked up in capitals, as on a file system that does not tell case apart.
std::string inCapitals(std::string_view name) {
  std::string capitals(name);
  for (char& c : capitals) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return capitals;
}

// An open file descriptor, closed when it goes out of scope (before a failure reaches the caller).
class OpenFile {
 public:
  explicit OpenFile(int descriptor) : descriptor_(descriptor) {}
  ~OpenFile() { ::close(descriptor_); }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  int descriptor() const { return descriptor_; }

 private:
  int descriptor_;
};

// Reads up to `wanted` bytes; fewer only at the end of the file. False on a read error.
bool readFully(int descriptor, std::uint8_t* buffer, std::size_t wanted, std::size_t& got) {
  got = 0;
  while (got < wanted) {
    const ssize_t n = ::read(descriptor, buffer + got, wanted - got);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    got += static_cast<std::size_t>(n);
  }
  return true;
}

int openImage(const std::filesystem::path& path, const std::string& fileName) {
  // Without O_NONBLOCK a pipe of that name would hold the open until someone writes to it.
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (descriptor >= 0) return descriptor;
  // A missing file is "not found" only when the folder it should be in is there.
  std::error_code error;
  const bool folderThere = std::filesystem::is_directory(path.parent_path(), error);
  throw ScreenImageFailure(errno == ENOENT && folderThere ? Kind::imageNotFound : Kind::imageUnreadable,
                           fileName);
}

std::uint16_t word(const std::array<std::uint8_t, headerSize>& header, std::size_t at) {
  return static_cast<std::uint16_t>(header[at] | (header[at + 1] << 8));
}

}  // namespace

void loadScreenImage(CellGrid& grid, const std::filesystem::path& directory, std::string_view fileName) {
  const std::string name = inCapitals(fileName);
  OpenFile file(openImage(directory / name, name));

  struct stat status {};
  // Only a plain file holds an image: a folder, a pipe or a device of that name cannot be read as one.
  if (::fstat(file.descriptor(), &status) != 0 || !S_ISREG(status.st_mode)) {
    throw ScreenImageFailure(Kind::imageUnreadable, name);
  }

  std::array<std::uint8_t, headerSize> header{};
  std::size_t got = 0;
  if (!readFully(file.descriptor(), header.data(), header.size(), got)) {
    throw ScreenImageFailure(Kind::imageUnreadable, name);
  }
  if (got < headerSize) throw ScreenImageFailure(Kind::imageTooShort, name);
  const std::uint16_t segment = word(header, 1);
  const std::uint16_t offset = word(header, 3);
  const std::uint16_t length = word(header, 5);

  std::vector<std::uint8_t> data(length);
  if (!readFully(file.descriptor(), data.data(), data.size(), got)) {
    throw ScreenImageFailure(Kind::imageUnreadable, name);
  }

  // The bytes that were read are placed even when the file ends early; only the colour text
  // screen's addresses reach the grid.
  auto& cells = grid.cells();
  for (std::size_t i = 0; i < got; ++i) {
    const std::uint32_t address = segment * 16u + ((offset + i) & 0xFFFFu);
    if (address < screenAddress || address >= screenAddress + screenBytes) continue;
    const std::uint32_t k = address - screenAddress;
    ScreenCell& cell = cells[k / 2];
    (k % 2 == 0 ? cell.character : cell.attribute) = data[i];
  }
  if (got < length) throw ScreenImageFailure(Kind::imageTooShort, name);
}

}  // namespace orx
