// orxscr: makes the title screen image file USR.SCR from ANSI art, and shows image files in the
// terminal or as PNG pictures of the window.

#include <charconv>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "AnsiArt.hpp"
#include "console/ConsoleFailure.hpp"
#include "console/ScreenImage.hpp"
#include "console/posix/FileHelpers.hpp"
#include "console/posix/ScreenImageFile.hpp"
#include "console/terminal/LinuxTerminal.hpp"
#include "console/terminal/TerminalRenderer.hpp"
#include "console/window/LookRenderer.hpp"
#include "console/window/PngFile.hpp"
#include "console/window/PsfFont.hpp"
#include "console/window/TextRasterizer.hpp"

namespace {

constexpr int exitBadInput = 1;
constexpr int exitUsage = 2;

constexpr std::string_view usageLine = "usage: orxscr make ART.ANS OUT.SCR | orxscr show FILE.SCR | orxscr png [--look NAME] [--look-option NAME=VALUE]... [--size WxH] FILE.SCR OUT.png | orxscr --help";

constexpr std::string_view helpText =
    "usage: orxscr make ART.ANS OUT.SCR\n"
    "       orxscr show FILE.SCR\n"
    "       orxscr png FILE.SCR OUT.png\n"
    "       orxscr png [--look NAME] [--look-option NAME=VALUE]... [--size WxH] FILE.SCR OUT.png\n"
    "\n"
    "make  draws an ANSI art file (code page 437 bytes, or UTF-8) on an 80x25 screen and writes it\n"
    "      as a screen image file: the header FD 00 B8 00 00 A0 0F and 4000 bytes of character and\n"
    "      attribute per cell. Known: SGR 0 1 5 22 25 30-37 39 40-47 49 90-97 100-107, cursor\n"
    "      movement (CSI A B C D H f), CSI 2 J, CR, LF. A SAUCE record is ignored.\n"
    "show  draws a screen image file in this terminal as orxterm shows its title picture. As in\n"
    "      orxterm, the file name (not its folder) is looked up in capitals.\n"
    "png   draws a screen image file, read as show reads it, as orxterm's window shows it (720x400\n"
    "      pixels, the font of the console-data package, glyphs shown, no cursor) into a PNG file.\n"
    "      --look vga|crt|green|amber|white and --look-option take the window's looks (orxterm\n"
    "      --help lists the effects); --size WxH draws the picture at 4:3 on a black surround of that\n"
    "      size, as the window does (default 960x720 with a look other than vga).\n"
    "\n"
    "Exit status: 0 done, 1 bad input (the file is named on stderr; no output file is left), 2 usage.\n";

int fail(const std::filesystem::path& file, std::string_view problem) {
  std::fprintf(stderr, "orxscr: %s: %.*s\n", file.c_str(), static_cast<int>(problem.size()), problem.data());
  return exitBadInput;
}

int usageError(std::string_view problem) {
  std::fprintf(stderr, "orxscr: %.*s (%.*s)\n", static_cast<int>(problem.size()), problem.data(),
               static_cast<int>(usageLine.size()), usageLine.data());
  return exitUsage;
}

int makeImage(const std::filesystem::path& artPath, const std::filesystem::path& imagePath) {
  std::string art;
  try {
    art = orx::readFile(artPath);
  } catch (const std::system_error& failure) {
    return fail(artPath, failure.what());
  }
  std::string image;
  try {
    image = orx::screenImageFileBytes(orx::drawAnsiArt(art));
  } catch (const orx::AnsiArtError& failure) {
    return fail(artPath, failure.what());
  }
  try {
    orx::replaceFile(imagePath, image);
  } catch (const std::system_error& failure) {
    return fail(imagePath, failure.what());
  }
  return 0;
}

// Loads the image by orxterm's own rules; 0, or the exit status of the failure.
int loadImage(const std::filesystem::path& imagePath, orx::CellGrid& grid) {
  try {
    const std::filesystem::path directory = imagePath.has_parent_path() ? imagePath.parent_path() : ".";
    orx::loadScreenImage(grid, directory, imagePath.filename().string());
  } catch (const orx::ScreenImageFailure& failure) {
    return fail(imagePath, failure.what());
  }
  return 0;
}

// Draws the image once with orxterm's renderer, then hands the terminal back with its cursor on the
// line below the picture.
int showImage(const std::filesystem::path& imagePath) {
  orx::CellGrid grid;
  if (const int status = loadImage(imagePath, grid); status != 0) return status;
  orx::TerminalRenderer renderer({.trueColor = orx::colourTermAllowsTrueColor(std::getenv("COLORTERM")),
                                  .softBlink = false});
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    renderer.resize(size.ws_row, size.ws_col);
  }
  constexpr std::string_view autowrapOff = "\x1b[?7l";
  constexpr std::string_view colourResetAutowrapOnCursorShown = "\x1b[0m\x1b[?7h\x1b[?25h";
  std::string out(autowrapOff);
  renderer.render(grid, 0, {}, true, out);
  const orx::TerminalPosition lastRow = renderer.terminalPosition({orx::screenRows, 1});
  out += colourResetAutowrapOnCursorShown;
  out += "\x1b[" + std::to_string(lastRow.row) + ";1H\r\n";
  if (!orx::writeAll(STDOUT_FILENO, out)) {
    std::perror("orxscr: standard output");
    return exitBadInput;
  }
  return 0;
}

// Draws the image as the window does in its steady phase and writes it as a PNG file.
// How png draws: the look and the size of the output (none: the VGA's own picture).
struct PngDrawing {
  orx::Look look;
  std::optional<std::pair<int, int>> size;
};

constexpr std::pair<int, int> defaultLookSize{960, 720};
constexpr int largestSide = 8192;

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

int drawPng(const std::filesystem::path& imagePath, const std::filesystem::path& pngPath, const PngDrawing& drawing) {
  orx::CellGrid grid;
  if (const int status = loadImage(imagePath, grid); status != 0) return status;
  const std::filesystem::path fontFile = orx::defaultFontFile();
  std::optional<orx::PsfFont> font;
  try {
    font = orx::PsfFont::load(fontFile);
  } catch (const orx::FontError& failure) {
    const std::string advice = std::filesystem::exists(fontFile)
                                   ? ""
                                   : std::string(" (the package ") + orx::defaultFontPackage + " installs it)";
    std::fprintf(stderr, "orxscr: %s%s\n", failure.what(), advice.c_str());
    return exitBadInput;
  }
  const orx::TextRasterizer rasterizer(*font, 9);
  orx::Picture picture{std::vector<std::uint32_t>(static_cast<std::size_t>(rasterizer.width() * rasterizer.height())),
                       rasterizer.width(), rasterizer.height()};
  rasterizer.draw(grid, {}, {.glyphsShown = true, .cursorShown = false}, picture.pixels);
  if (drawing.size || !orx::isSharp(drawing.look)) {
    const auto [width, height] = drawing.size.value_or(defaultLookSize);
    picture = orx::renderLook(drawing.look, picture, orx::Rgb{}, width, height);
  }
  try {
    orx::writePngFile(pngPath, picture);
  } catch (const std::runtime_error& failure) {  // cannot encode, or std::system_error: cannot write
    return fail(pngPath, failure.what());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
    std::fwrite(helpText.data(), 1, helpText.size(), stdout);
    return 0;
  }
  if (arguments.empty()) return usageError("no command");
  const std::string_view command = arguments[0];
  if (command == "make") {
    if (arguments.size() != 3) return usageError("make takes an art file and an image file");
    return makeImage(std::filesystem::path(arguments[1]), std::filesystem::path(arguments[2]));
  }
  if (command == "show") {
    if (arguments.size() != 2) return usageError("show takes an image file");
    return showImage(std::filesystem::path(arguments[1]));
  }
  if (command == "png") {
    PngDrawing drawing;
    std::vector<std::string_view> files;
    std::string_view lookName = "vga";
    std::vector<std::string_view> lookOptions;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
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
        lookOptions.push_back(value);
      } else if (!(drawing.size = sizeFrom(value))) {
        return usageError("--size takes WIDTHxHEIGHT, each 1 to " + std::to_string(largestSide));
      }
    }
    try {
      drawing.look = orx::lookNamed(lookName);
      for (const std::string_view option : lookOptions) orx::setLookOption(drawing.look, option);
    } catch (const std::invalid_argument& expected) {
      return usageError(std::string("bad look: expected ") + expected.what());
    }
    if (files.size() != 2) return usageError("png takes an image file and a PNG file");
    return drawPng(std::filesystem::path(files[0]), std::filesystem::path(files[1]), drawing);
  }
  return usageError("unknown command '" + std::string(command) + "'");
}
