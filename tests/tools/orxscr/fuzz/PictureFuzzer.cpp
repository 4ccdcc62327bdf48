// Decodes arbitrary files as PNG or JPEG pictures and draws those that decode. Whatever the file,
// reading ends with a picture of the size it says or a PictureError; a picture drawn is a screen of
// block characters and blanks, none of them blinking.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "tools/orxscr/PictureArt.hpp"
#include "tools/orxscr/PictureFile.hpp"

namespace {

void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "picture: %s\n", what);
  std::abort();
}

constexpr std::array<std::uint8_t, 9> blockCharacters = {0x20, 0xDB, 0xDF, 0xDC, 0xDD, 0xDE, 0xB0, 0xB1, 0xB2};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view fileBytes(reinterpret_cast<const char*>(data), size);
  orx::RgbaPicture picture;
  try {
    picture = orx::readPicture(fileBytes);
  } catch (const orx::PictureError&) {
    return 0;
  }
  require(picture.width > 0 && picture.height > 0, "a picture without pixels");
  require(picture.pixels.size() == static_cast<std::size_t>(picture.width) * picture.height * 4,
          "a picture whose pixels are not width x height");
  const orx::CellGrid grid = orx::drawPicture(picture, static_cast<int>(size % 16));
  for (const orx::ScreenCell& cell : grid.cells()) {
    require(std::find(blockCharacters.begin(), blockCharacters.end(), cell.character) != blockCharacters.end(),
            "a character that is not a block");
    require((cell.attribute & 0x80) == 0, "a blinking cell");
  }
  return 0;
}
