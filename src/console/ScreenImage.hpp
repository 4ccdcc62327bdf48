#pragma once

#include <filesystem>
#include <string_view>

#include "console/CellGrid.hpp"

namespace orx {

// Places a screen image file's data bytes into the grid: a 7-byte header (mark, segment, offset,
// length; words least significant byte first) and `length` bytes, each at linear address
// segment * 16 + ((offset + i) mod 65536). Only the 4000 addresses of the colour text screen
// (0xB8000-0xB8F9F) have an effect. The name is taken in capitals, relative to `directory`.
// Throws ScreenImageFailure; the cells placed before a short data part stay placed.
void loadScreenImage(CellGrid& grid, const std::filesystem::path& directory, std::string_view fileName);

}  // namespace orx
