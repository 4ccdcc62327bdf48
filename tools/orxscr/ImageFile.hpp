#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "console/CellGrid.hpp"

namespace orx {

// A screen image file of the whole colour text screen: the header FD, segment B800, offset 0 and
// length 4000 (words least significant byte first), then the grid's byte image, character and
// attribute per cell, rows 1-25, columns 1-80.
std::string screenImageFileBytes(const CellGrid& grid);

// The whole file, or std::system_error.
std::string readWholeFile(const std::filesystem::path& path);

// Writes a temporary file beside `path` and renames it over `path`, so that `path` holds either its
// old contents or all of `bytes`, never part of them. Throws std::system_error.
void replaceFile(const std::filesystem::path& path, std::string_view bytes);

}  // namespace orx
