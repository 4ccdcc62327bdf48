/*
 * Carries the make command from its arguments to a written screen image. The source is read whole,
 * judged by its content and drawn as a picture or as ANSI art onto one grid. Writing comes last,
 * so a source that cannot be read or drawn leaves the image file untouched. Each step that fails
 * returns the status of usageError or fail at once.
 */
#include "MakeCommand.hpp"

#include <charconv>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

#include "AnsiArt.hpp"
#include "PictureArt.hpp"
#include "PictureFile.hpp"
#include "Reporting.hpp"
#include "console/AsciiCase.hpp"
#include "console/ScreenImage.hpp"
#include "console/posix/FileHelpers.hpp"

namespace orx::orxscr {
namespace {

// Larger than any picture or art file a title comes from; keeps a wrong file (a film, a disk image)
// from filling the memory.
constexpr std::size_t largestInputFile = 256u << 20;

// files keeps the operands in order, source then image. parseOptions hands options back only with
// exactly two of them, so makeCommand may index both unchecked.
struct MakeOptions {
  int background = 0;
  bool blink = true;
  std::vector<std::filesystem::path> files;
};

// The number must use up the whole text: "7x", "+7" and an empty text give nothing, as do -1 and
// 16, while "07" is 7.
std::optional<int> colourNumber(std::string_view text) {
  int number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size() || number < 0 || number > 15) return std::nullopt;
  return number;
}

// The options, or the exit status of a bad command line (reported).
std::variant<MakeOptions, int> parseOptions(std::span<const std::string_view> arguments) {
  MakeOptions options;
  for (std::size_t at = 0; at < arguments.size(); ++at) {
    const std::string_view argument = arguments[at];
    if (argument == "--no-blink") {
      options.blink = false;
    } else if (argument == "--background" || argument.starts_with("--background=")) {
      std::string_view value;
      if (argument == "--background") {
        // The next argument is the value whatever it looks like; stepping over it here keeps the
        // loop from taking it for a file.
        if (++at == arguments.size()) return usageError("--background takes a colour number, 0 to 15");
        value = arguments[at];
      } else {
        value = argument.substr(argument.find('=') + 1);
      }
      const auto colour = colourNumber(value);
      if (!colour) return usageError("--background takes a colour number, 0 to 15, not '" + std::string(value) + "'");
      options.background = *colour;
    } else if (argument.starts_with("-") && argument.size() > 1) {
      // A lone "-" does not come here: it counts as a file name.
      return usageError("make: unknown option '" + std::string(argument) + "'");
    } else {
      options.files.emplace_back(argument);
    }
  }
  if (options.files.size() != 2) return usageError("make takes a picture or art file and an image file");
  return options;
}

// A name that promises a picture: such a file is never read as ANSI art.
bool namedAsPicture(const std::filesystem::path& file) {
  const std::string extension = asciiUpperCase(file.extension().string());
  return extension == ".PNG" || extension == ".JPG" || extension == ".JPEG";
}

}  // namespace

int makeCommand(std::span<const std::string_view> arguments) {
  const auto parsed = parseOptions(arguments);
  if (const int* status = std::get_if<int>(&parsed)) return *status;
  const MakeOptions& options = std::get<MakeOptions>(parsed);
  const std::filesystem::path& sourcePath = options.files[0];
  const std::filesystem::path& imagePath = options.files[1];
  std::string source;
  try {
    // One byte past the limit, so that the size check below can tell a file of exactly 256 MiB
    // from a larger one.
    source = readFile(sourcePath, largestInputFile + 1);
  } catch (const std::system_error& failure) {
    return fail(sourcePath, failure.what());
  }
  if (source.size() > largestInputFile) return fail(sourcePath, "too large for a title (more than 256 MiB)");
  // Content decides before the name: a PNG called .ans is still read as a picture. Other bytes
  // that are a known picture kind, or carry a picture's name, stop here instead of being drawn as
  // text.
  if (!isPictureFile(source)) {
    if (const std::string_view kind = otherPictureKind(source); !kind.empty()) {
      return fail(sourcePath, "a " + std::string(kind) + " picture: make reads PNG and JPEG pictures (save it as PNG)");
    }
    if (namedAsPicture(sourcePath)) return fail(sourcePath, "not a PNG or JPEG picture, though named as one");
  }
  CellGrid grid;
  // PictureError can come from readPicture or, in a build without chafa, from drawPicture.
  try {
    // A background of 8-15 shows as 0-7 behind text; a picture's margins can show it in full blocks.
    grid = isPictureFile(source) ? drawPicture(readPicture(source), options.background)
                                 : drawAnsiArt(source, options.background & 7);
  } catch (const PictureError& failure) {
    return fail(sourcePath, failure.what());
  } catch (const AnsiArtError& failure) {
    return fail(sourcePath, failure.what());
  }
  if (!options.blink) {
    // Clears the blink bit and keeps both colours: 0x9F becomes 0x1F. Cells from drawPicture have
    // it clear already, so this matters for ANSI art.
    for (ScreenCell& cell : grid.cells()) cell.attribute &= 0x7F;
  }
  try {
    replaceFile(imagePath, screenImageFileBytes(grid));
  } catch (const std::system_error& failure) {
    return fail(imagePath, failure.what());
  }
  return 0;
}

}  // namespace orx::orxscr
