// Draws arbitrary files as ANSI art. Whatever the file, drawing ends with a grid or an AnsiArtError
// that points into the file; a grid drawn is a whole screen, whose screen image file (what
// `orxscr make` writes) places back as the same grid.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "console/ScreenImage.hpp"
#include "tools/orxscr/AnsiArt.hpp"

namespace {

void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "ANSI art: %s\n", what);
  std::abort();
}

// The offset an error message ends with ("... at byte offset N ..."), if it names one.
std::optional<std::size_t> byteOffsetIn(std::string_view message) {
  constexpr std::string_view mark = "at byte offset ";
  const std::size_t at = message.rfind(mark);
  if (at == std::string_view::npos) return std::nullopt;
  std::size_t offset = 0;
  std::size_t digits = 0;
  for (std::size_t i = at + mark.size(); i < message.size() && message[i] >= '0' && message[i] <= '9'; ++i) {
    offset = offset * 10 + static_cast<std::size_t>(message[i] - '0');
    ++digits;
  }
  if (digits == 0) return std::nullopt;
  return offset;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view fileBytes(reinterpret_cast<const char*>(data), size);
  std::unique_ptr<orx::CellGrid> grid;
  try {
    grid = std::make_unique<orx::CellGrid>(orx::drawAnsiArt(fileBytes));
  } catch (const orx::AnsiArtError& error) {
    const auto offset = byteOffsetIn(error.what());
    require(offset.has_value(), "an error that names no byte offset");
    require(*offset < size, "an error at a byte offset past the end of the file");
    return 0;
  }
  const std::string image = orx::screenImageFileBytes(*grid);
  require(image.size() == orx::screenImageHeaderSize + 4000, "the image of the art is not a whole screen");
  orx::CellGrid placed;
  placed.cells().fill({0, 0});
  orx::placeScreenImage(placed, image, "USR.SCR");
  require(placed == *grid, "the image of the art places as another grid");
  return 0;
}
