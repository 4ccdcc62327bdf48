#include "console/window/PngFile.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace orx {
namespace {

// libpng would read past the pixels of a picture smaller than its size claims.
TEST(PngFile, RefusesAPictureWhosePixelsDoNotMatchItsSize) {
  const Picture pictures[] = {
      {std::vector<std::uint32_t>(3), 2, 2},
      {std::vector<std::uint32_t>(5), 2, 2},
      {{}, 0, 0},
  };
  for (const Picture& picture : pictures) {
    EXPECT_THROW(pngFileBytes(picture), std::invalid_argument) << picture.width << " x " << picture.height;
  }
}

}  // namespace
}  // namespace orx
