/*
 * Writes a picture to a PNG file under a name that was free until then. The picture is encoded in
 * memory first, then claimName() creates an empty file to hold the name, and replaceFile() puts
 * the bytes in its place. The overload taking a time point converts it to local time and calls the
 * other.
 */
#include "console/window/Screenshot.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string>
#include <system_error>

#include "console/posix/FileHelpers.hpp"
#include "console/window/PngFile.hpp"

namespace orx {
namespace {

// Far beyond any number of pictures one person takes in a second; a folder full of them is an error.
constexpr int maxPicturesInOneSecond = 1000;

std::string screenshotName(const std::tm& localTime, int number) {
  char stamp[64];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &localTime);
  std::string name = "orxterm-";
  name += stamp;
  if (number > 1) {
    name += '-';
    name += std::to_string(number);
  }
  name += ".png";
  return name;
}

[[noreturn]] void throwCannotWrite(int error, const std::filesystem::path& file) {
  throw std::system_error(error, std::generic_category(), file.string() + ": cannot write");
}

// Creates an empty file under the first free name of the picture, which holds the name while the
// picture is written.
std::filesystem::path claimName(const std::filesystem::path& folder, const std::tm& localTime) {
  std::filesystem::path path;
  for (int number = 1; number <= maxPicturesInOneSecond; ++number) {
    path = folder / screenshotName(localTime, number);
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor >= 0) {
      ::close(descriptor);
      return path;
    }
    // Only a name already taken is worth another number; a different error, such as a missing
    // folder, would just come back with the next one.
    if (errno != EEXIST) throwCannotWrite(errno, path);
  }
  // `path` is the last name tried, so the message shows where the search stopped.
  throwCannotWrite(EEXIST, path);
}

}  // namespace

std::filesystem::path saveScreenshot(const Picture& picture, const std::filesystem::path& folder,
                                     const std::tm& localTime) {
  const std::string bytes = pngFileBytes(picture);
  const std::filesystem::path path = claimName(folder, localTime);
  try {
    replaceFile(path, bytes);
  } catch (const std::system_error& failure) {
    ::unlink(path.c_str());
    // The error code of the failure is kept, while the message names the picture's own path.
    throwCannotWrite(failure.code().value(), path);
  }
  return path;
}

std::filesystem::path saveScreenshot(const Picture& picture, const std::filesystem::path& folder,
                                     std::chrono::system_clock::time_point taken) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(taken);
  std::tm localTime{};
  // localtime_r fills the caller's own tm, unlike localtime, whose shared result another thread
  // could overwrite.
  if (::localtime_r(&seconds, &localTime) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "cannot convert the time to local time");
  }
  return saveScreenshot(picture, folder, localTime);
}

}  // namespace orx
