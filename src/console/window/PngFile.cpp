/*
 * Flattens the picture to packed red, green and blue bytes and has libpng encode them in memory;
 * only the finished bytes reach replaceFile, so a failed encoding throws before the target is
 * touched.
 */
#include "console/window/PngFile.hpp"

#include <png.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "console/posix/FileHelpers.hpp"

namespace orx {

std::string pngFileBytes(const Picture& picture) {
  // The encoder reads as many pixels as the sizes say, so too few would make it run past the end
  // of rgb. The product is taken in std::size_t, not int, to avoid overflow.
  if (picture.width <= 0 || picture.height <= 0 ||
      picture.pixels.size() != static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height)) {
    throw std::invalid_argument("a picture of " + std::to_string(picture.pixels.size()) + " pixels is not " +
                                std::to_string(picture.width) + " x " + std::to_string(picture.height));
  }
  std::vector<std::uint8_t> rgb;
  rgb.reserve(picture.pixels.size() * 3);
  for (const std::uint32_t pixel : picture.pixels) {
    rgb.push_back(static_cast<std::uint8_t>(pixel >> 16));
    rgb.push_back(static_cast<std::uint8_t>(pixel >> 8));
    rgb.push_back(static_cast<std::uint8_t>(pixel));
  }
  // libpng's simplified interface encodes into memory and reports failures without longjmp.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(picture.width);
  image.height = static_cast<png_uint_32>(picture.height);
  image.format = PNG_FORMAT_RGB;
  // An upper bound for the buffer; the encoder replaces size with the length used, to which bytes
  // is cut below.
  png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(image);
  std::string bytes(size, '\0');
  const bool written = png_image_write_to_memory(&image, bytes.data(), &size, 0, rgb.data(), 0, nullptr) != 0;
  if (!written) {
    const std::string message = image.message;
    png_image_free(&image);
    throw std::runtime_error("cannot encode PNG: " + message);
  }
  bytes.resize(size);
  return bytes;
}

void writePngFile(const std::filesystem::path& path, const Picture& picture) {
  replaceFile(path, pngFileBytes(picture));
}

}  // namespace orx
