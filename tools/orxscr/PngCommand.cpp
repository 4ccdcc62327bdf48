/*
 * Turns a screen image file into a PNG file without opening a window. The command line is read and
 * the look built first, so a usage mistake is reported before the image or the font is loaded. The
 * image then fills a cell grid, the font turns the grid into a picture, and that picture passes
 * through the look renderer only when a size or a look that is not sharp calls for it. A stage
 * that fails is reported here or by its helper, and its exit status ends the command.
 */
#include "PngCommand.hpp"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Reporting.hpp"
#include "console/window/LookRenderer.hpp"
#include "console/window/PngFile.hpp"
#include "console/window/PsfFont.hpp"
#include "console/window/TextRasterizer.hpp"

namespace orx::orxscr {

namespace {

constexpr std::pair<int, int> defaultLookSize{960, 720};
constexpr int largestSide = 8192;

// Reads a size such as 960x720. The number before the first x must fill that part and the number
// after it must fill the rest, so 960x, 960x720x2 and "960 x720" all give nullopt. A number too
// large for an int fails through the error code, a negative one through the lower bound of 1.
std::optional<std::pair<int, int>> sizeFrom(std::string_view text) {
  const std::size_t by = text.find('x');
  if (by == std::string_view::npos) return std::nullopt;
  int width = 0;
  int height = 0;
  const auto [widthEnd, widthError] = std::from_chars(text.data(), text.data() + by, width);
  const auto [heightEnd, heightError] = std::from_chars(text.data() + by + 1, text.data() + text.size(), height);
  if (widthError != std::errc() || heightError != std::errc() || widthEnd != text.data() + by ||
      heightEnd != text.data() + text.size() || width < 1 || height < 1 || width > largestSide || height > largestSide) {
    return std::nullopt;
  }
  return std::pair{width, height};
}

}  // namespace

// Draws the image as the window does in its steady phase, in a look and at a size when asked, and
// writes it as a PNG file.
int pngCommand(std::span<const std::string_view> arguments) {
  std::vector<std::string_view> files;
  std::string_view lookName = "vga";
  std::vector<std::string> lookOptions;
  std::optional<std::pair<int, int>> size;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    if (argument != "--look" && argument != "--look-option" && argument != "--size") {
      files.push_back(argument);
      continue;
    }
    if (i + 1 == arguments.size()) return usageError(std::string(argument) + " needs a value");
    const std::string_view value = arguments[++i];
    if (argument == "--look") {
      lookName = value;
    } else if (argument == "--look-option") {
      // Options add up in the order given, whereas a repeated --look or --size replaces the
      // earlier one.
      lookOptions.emplace_back(value);
    } else if (!(size = sizeFrom(value))) {
      return usageError("--size takes WIDTHxHEIGHT, each 1 to " + std::to_string(largestSide));
    }
  }
  Look look;
  try {
    // Built once the whole command line is read, so --look-option may stand before --look. The
    // exception's text says only what was expected, hence the words put before it.
    look = lookNamed(lookName, lookOptions);
  } catch (const std::invalid_argument& expected) {
    return usageError(std::string("bad look: expected ") + expected.what());
  }
  if (files.size() != 2) return usageError("png takes an image file and a PNG file");
  const std::filesystem::path imagePath(files[0]);
  const std::filesystem::path pngPath(files[1]);
  CellGrid grid;
  if (const int status = loadImage(imagePath, grid); status != 0) return status;
  const std::filesystem::path fontFile = defaultFontFile();
  // Empty until the load succeeds, so that the font can be made inside the try block and still be
  // used after it.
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
  Picture picture = rasterizer.picture(grid, {}, {.glyphsShown = true, .cursorShown = false});
  // With a sharp look and no size, the rasterizer's picture is written at its own pixel size; a
  // look that is not sharp falls back to 960x720.
  if (size || !isSharp(look)) {
    const auto [width, height] = size.value_or(defaultLookSize);
    picture = renderLook(look, picture, Rgb{}, width, height);
  }
  try {
    writePngFile(pngPath, picture);
  } catch (const std::runtime_error& failure) {  // cannot encode, or std::system_error: cannot write
    return fail(pngPath, failure.what());
  }
  return 0;
}

}  // namespace orx::orxscr
