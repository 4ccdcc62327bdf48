#pragma once

#include <chrono>
#include <ctime>
#include <filesystem>

#include "console/window/Picture.hpp"

namespace orx {

// Saves the picture as a PNG file named for the local time it was taken, orxterm-YYYYMMDD-HHMMSS.png,
// in `folder`, and returns the path written. It never replaces a file: when the name is taken (two
// pictures in one second, or by another process) it takes orxterm-YYYYMMDD-HHMMSS-2.png, -3, ...
// The name is claimed with an exclusive create before the picture is written beside it and renamed
// over the claim, so two processes never take the same name, and the file appears whole.
// Throws std::system_error naming the file that cannot be written, and leaves nothing behind then;
// a picture that cannot be encoded throws as pngFileBytes does, before any file is made.
std::filesystem::path saveScreenshot(const Picture& picture, const std::filesystem::path& folder,
                                     const std::tm& localTime);
std::filesystem::path saveScreenshot(const Picture& picture, const std::filesystem::path& folder,
                                     std::chrono::system_clock::time_point taken);

}  // namespace orx
