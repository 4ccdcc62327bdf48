#include "console/posix/ScreenImageFile.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include "console/AsciiCase.hpp"
#include "console/ConsoleFailure.hpp"
#include "console/ScreenImage.hpp"
#include "console/posix/FileHelpers.hpp"

namespace orx {

namespace {

// Loads the file at `path`; failures name it `name`.
void loadScreenImageAt(CellGrid& grid, const std::filesystem::path& path, const std::string& name) {
  using Kind = ScreenImageFailure::Kind;
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    // A missing file is "not found" only when the folder it should be in is there.
    const int lookupError = errno;
    const bool missing = lookupError == ENOENT;
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    std::error_code error;
    if (missing && std::filesystem::is_directory(folder, error)) throw ScreenImageFailure(Kind::imageNotFound, name);
    throw ScreenImageFailure(Kind::imageUnreadable, name, std::string(std::strerror(lookupError)));
  }
  // Only a plain file holds an image: a folder, a pipe or a device of that name cannot be read as one.
  if (!S_ISREG(status.st_mode)) throw ScreenImageFailure(Kind::imageUnreadable, name, "not a plain file");
  std::string bytes;
  try {
    bytes = readFile(path, longestScreenImageFile);
  } catch (const std::system_error& error) {
    throw ScreenImageFailure(Kind::imageUnreadable, name, error.code().message());
  }
  placeScreenImage(grid, bytes, name);
}

}  // namespace

void loadScreenImage(CellGrid& grid, const std::filesystem::path& directory, std::string_view fileName) {
  const std::string name = asciiUpperCase(fileName);
  loadScreenImageAt(grid, directory / name, name);
}

void loadScreenImageFile(CellGrid& grid, const std::filesystem::path& path) {
  loadScreenImageAt(grid, path, path.string());
}

std::function<void(CellGrid&, std::string_view)> screenImagesIn(std::filesystem::path directory) {
  return [directory = std::move(directory)](CellGrid& grid, std::string_view fileName) {
    loadScreenImage(grid, directory, fileName);
  };
}

}  // namespace orx
