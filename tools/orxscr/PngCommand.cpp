#include "PngCommand.hpp"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Reporting.hpp"
#include "console/window/PngFile.hpp"
#include "console/window/PsfFont.hpp"
#include "console/window/TextRasterizer.hpp"

namespace orx::orxscr {

// Draws the image as the window does in its steady phase and writes it as a PNG file.
int pngCommand(std::span<const std::string_view> arguments) {
  if (arguments.size() != 2) return usageError("png takes an image file and a PNG file");
  const std::filesystem::path imagePath(arguments[0]);
  const std::filesystem::path pngPath(arguments[1]);
  CellGrid grid;
  if (const int status = loadImage(imagePath, grid); status != 0) return status;
  const std::filesystem::path fontFile = defaultFontFile();
  std::optional<PsfFont> font;
  try {
    font = PsfFont::load(fontFile);
  } catch (const FontError& failure) {
    const std::string advice =
        std::filesystem::exists(fontFile) ? "" : std::string(" (the package ") + defaultFontPackage + " installs it)";
    std::fprintf(stderr, "orxscr: %s%s\n", failure.what(), advice.c_str());
    return exitBadInput;
  }
  const TextRasterizer rasterizer(*font, 9);
  Picture picture{std::vector<std::uint32_t>(static_cast<std::size_t>(rasterizer.width() * rasterizer.height())),
                  rasterizer.width(), rasterizer.height()};
  rasterizer.draw(grid, {}, {.glyphsShown = true, .cursorShown = false}, picture.pixels);
  try {
    writePngFile(pngPath, picture);
  } catch (const std::runtime_error& failure) {  // cannot encode, or std::system_error: cannot write
    return fail(pngPath, failure.what());
  }
  return 0;
}

}  // namespace orx::orxscr
