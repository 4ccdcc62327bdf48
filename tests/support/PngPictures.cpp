/*
 * Reads a PNG into a Picture with libpng's simplified API: the header gives the size, the pixels
 * are then converted to three bytes each, and each triple is packed into one integer.
 */
#include "support/PngPictures.hpp"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <vector>

namespace orx::testing {

Picture readPngFile(const std::filesystem::path& file) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, file.c_str()) == 0) {
    ADD_FAILURE() << file << ": " << image.message;
    return {};
  }
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  // With no background given, a PNG with alpha is composed onto the buffer, which starts zeroed,
  // so transparent pixels come out black.
  if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) {
    ADD_FAILURE() << file << ": " << image.message;
    return {};
  }
  Picture picture{{}, static_cast<int>(image.width), static_cast<int>(image.height)};
  picture.pixels.reserve(rgb.size() / 3);
  for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
    // Bytes 0x12, 0x34, 0x56 become 0x00123456.
    picture.pixels.push_back(std::uint32_t{rgb[i]} << 16 | std::uint32_t{rgb[i + 1]} << 8 | rgb[i + 2]);
  }
  return picture;
}

}  // namespace orx::testing
