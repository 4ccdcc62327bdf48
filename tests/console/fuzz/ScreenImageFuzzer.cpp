// Places arbitrary files as screen images and checks them against the same data with a header that
// tells the truth: a file is placed as its header's length of data bytes, or as the bytes it has when
// it is shorter, which it reports. The grid is an allocation of its own, so that the address
// sanitizer sees any write past it. A whole screen at B800:0000 reads back as the same file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "console/ConsoleFailure.hpp"
#include "console/ScreenImage.hpp"

namespace {

using orx::CellGrid;
using orx::screenImageHeaderSize;

void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "screen image: %s\n", what);
  std::abort();
}

const std::string fileName = "USR.SCR";

// Places the file on a blank grid; says whether it was too short.
bool place(CellGrid& grid, std::string_view fileBytes) {
  try {
    orx::placeScreenImage(grid, fileBytes, fileName);
    return false;
  } catch (const orx::ScreenImageFailure& failure) {
    require(failure.kind() == orx::ScreenImageFailure::Kind::imageTooShort, "a failure other than too short");
    require(failure.fileName() == fileName, "the failure names another file");
    return true;
  }
}

std::size_t lengthInHeader(std::string_view fileBytes) {
  return static_cast<std::uint8_t>(fileBytes[5]) | (static_cast<std::uint8_t>(fileBytes[6]) << 8);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view fileBytes(reinterpret_cast<const char*>(data), size);
  const auto grid = std::make_unique<CellGrid>();
  const bool tooShort = place(*grid, fileBytes);
  if (size < screenImageHeaderSize) {
    require(tooShort, "a file shorter than a header was placed");
    require(*grid == CellGrid{}, "a file shorter than a header changed the grid");
    return 0;
  }

  const std::size_t length = lengthInHeader(fileBytes);
  const std::size_t present = std::min(length, size - screenImageHeaderSize);
  require(tooShort == (present < length), "too short reported for a file that has its data, or not for one that lacks it");
  std::string truthful(fileBytes.substr(0, screenImageHeaderSize + present));
  truthful[5] = static_cast<char>(present & 0xFF);
  truthful[6] = static_cast<char>(present >> 8);
  const auto truthfulGrid = std::make_unique<CellGrid>();
  require(!place(*truthfulGrid, truthful), "a file with all its data was too short");
  require(*truthfulGrid == *grid, "the cells placed differ from those of the same data with a truthful length");

  // Segment B800, offset 0, length 4000.
  constexpr std::string_view wholeScreenHeader("\x00\xB8\x00\x00\xA0\x0F", 6);
  if (!tooShort && fileBytes.substr(1, 6) == wholeScreenHeader) {
    std::string expected(fileBytes.substr(0, screenImageHeaderSize + length));
    expected[0] = '\xFD';  // the mark is written, never checked
    require(orx::screenImageFileBytes(*grid) == expected, "a whole screen reads back as another file");
  }
  return 0;
}
