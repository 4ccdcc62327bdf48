/*
 * Checks how layoutPicture fits a text screen's picture into a window: as a centred 4:3 area with
 * whole enlargement factors for its pixels. A table pins exact results for chosen windows, and a
 * sweep over many window sizes checks the bounds that hold between factors, area and window.
 */
#include "console/window/PictureLayout.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace orx {
namespace {

struct LayoutCase {
  const char* name;
  int pictureWidth, pictureHeight, windowWidth, windowHeight;
  PictureLayout expected;
};

// In the 3840 x 2160 case the full height allows a width of 2160 * 4 / 3 = 2880, leaving (3840 -
// 2880) / 2 = 480 at the left. The factors are 2880 / 720 = 4 and 2160 / 400 = 5, each rounded
// down on its own, so they may differ.
const LayoutCase layoutCases[] = {
    {"ExactFourThirds", 720, 400, 720, 540, {1, 1, 0, 0, 720, 540}},
    {"WideScreenHasBarsLeftAndRight", 720, 400, 1920, 1080, {2, 2, 240, 0, 1440, 1080}},
    {"FourKTakesFiveRowsAPixel", 720, 400, 3840, 2160, {4, 5, 480, 0, 2880, 2160}},
    {"TallWindowHasBarsAboveAndBelow", 720, 400, 800, 800, {1, 1, 0, 100, 800, 600}},
    {"SmallerThanThePictureShrinksIt", 720, 400, 640, 480, {1, 1, 0, 0, 640, 480}},
    {"EgaHeightFonts", 720, 350, 1440, 1080, {2, 3, 0, 0, 1440, 1080}},
    {"EightPixelCells", 640, 400, 1280, 1024, {2, 2, 0, 32, 1280, 960}},
    {"OddSizeIsCentredRoundingDown", 720, 400, 1001, 700, {1, 1, 34, 0, 933, 700}},
    {"MinimisedWindowShowsNothing", 720, 400, 0, 0, {1, 1, 0, 0, 0, 0}},
};

class PictureLayoutCase : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(PictureLayoutCase, FitsAtFourThirdsCentred) {
  const LayoutCase& c = GetParam();
  EXPECT_EQ(layoutPicture(c.pictureWidth, c.pictureHeight, c.windowWidth, c.windowHeight), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Windows, PictureLayoutCase, ::testing::ValuesIn(layoutCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The whole factors are the largest that fit, so the smooth step only ever enlarges, by less than
// one more factor.
TEST(PictureLayout, WholeFactorsAreTheLargestThatFit) {
  for (int width = 100; width <= 4000; width += 37) {
    for (int height = 100; height <= 3000; height += 41) {
      const PictureLayout layout = layoutPicture(720, 400, width, height);
      ASSERT_LE(layout.left + layout.width, width);
      ASSERT_LE(layout.top + layout.height, height);
      // An area narrower than the picture still gets factor 1, as the 640 x 480 case shows, so
      // this bound holds only from 720 pixels up. The height check below is guarded for the same
      // reason.
      if (layout.width >= 720) {
        ASSERT_LE(720 * layout.xFactor, layout.width) << width << "x" << height;
      }
      if (layout.height >= 400) {
        ASSERT_LE(400 * layout.yFactor, layout.height) << width << "x" << height;
      }
      ASSERT_GT(720 * (layout.xFactor + 1), layout.width) << width << "x" << height;
      ASSERT_GT(400 * (layout.yFactor + 1), layout.height) << width << "x" << height;
    }
  }
}

}  // namespace
}  // namespace orx
