#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "console/CellGrid.hpp"

namespace orx {

// A screen image file: a 7-byte header (mark, segment, offset, length; words least significant byte
// first) and `length` data bytes, each belonging at linear address segment * 16 + ((offset + i) mod
// 65536). Bytes after the data are ignored, so no file needs more than this many bytes read.
inline constexpr std::size_t screenImageHeaderSize = 7;
inline constexpr std::size_t longestScreenImageFile = screenImageHeaderSize + 65535;

// Places the file's data bytes into the grid: only the 4000 addresses of the colour text screen
// (0xB8000-0xB8F9F) have an effect. Throws ScreenImageFailure (imageTooShort, naming `fileName`) for a
// file shorter than its header says; the cells placed before the end stay placed.
void placeScreenImage(CellGrid& grid, std::string_view fileBytes, const std::string& fileName);

// The screen image file of the whole colour text screen: the header FD, segment B800, offset 0 and
// length 4000, then the grid's byte image, character and attribute per cell, rows 1-25, columns 1-80.
std::string screenImageFileBytes(const CellGrid& grid);

}  // namespace orx
