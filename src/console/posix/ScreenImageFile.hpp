#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

#include "console/CellGrid.hpp"

namespace orx {

// Loads a screen image file into the grid (see placeScreenImage). The name is taken in capitals, as on
// a file system that does not tell case apart, relative to `directory`. Throws ScreenImageFailure:
// imageNotFound when the folder is there and the file is not, imageUnreadable for anything else that
// cannot be read as a plain file, imageTooShort.
void loadScreenImage(CellGrid& grid, const std::filesystem::path& directory, std::string_view fileName);

// Loads the screen image file at `path` as it stands, for a file that a user named; the failures
// name the path as given.
void loadScreenImageFile(CellGrid& grid, const std::filesystem::path& path);

// The console's image loader (ConsoleServices::loadScreenImage) for the files of `directory`.
std::function<void(CellGrid&, std::string_view)> screenImagesIn(std::filesystem::path directory);

}  // namespace orx
