#pragma once

#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace orx {

// A picture as 8-bit red, green, blue and alpha (not premultiplied) per pixel, row by row.
struct RgbaPicture {
  std::vector<std::uint8_t> pixels;
  int width = 0;
  int height = 0;
};

// A picture file that cannot be read: what is wrong, as the library says it.
class PictureError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Whether the file begins as a PNG or a JPEG file does.
bool isPictureFile(std::string_view fileBytes);

// The kind of a picture file of another format that begins as such a file does (GIF, BMP, WebP,
// TIFF, HEIF), or an empty text: for a clear refusal rather than reading its bytes as ANSI art.
std::string_view otherPictureKind(std::string_view fileBytes);

// Decodes a PNG or JPEG file. Throws PictureError for a damaged file, a kind this build cannot read
// (JPEG without libjpeg) or a picture of more than maximumPicturePixels.
RgbaPicture readPicture(std::string_view fileBytes);

// Far beyond any title picture (a 7680x4320 picture has 33 million), and small enough that its
// decoded pixels fit in memory.
inline constexpr std::int64_t maximumPicturePixels = 64'000'000;

}  // namespace orx
