#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "TestFonts.hpp"
#include "console/window/LookRenderer.hpp"
#include "console/window/PngFile.hpp"
#include "console/window/TextRasterizer.hpp"
#include "support/PngPictures.hpp"
#include "support/TempDirectory.hpp"

namespace orx {
namespace {

using std::chrono::milliseconds;

constexpr Rgb black{0, 0, 0};
constexpr Rgb red{0xAA, 0, 0};

const PsfFont& markedFont() {
  static const PsfFont font = [] {
    const testing::TempDirectory directory;
    directory.write("font.psf", testing::codePageFont(16, true).psf2());
    return PsfFont::load(directory.path() / "font.psf");
  }();
  return font;
}

Picture rastered(const CellGrid& grid, BlinkPhases phases = {}) {
  const TextRasterizer rasterizer(markedFont(), 9);
  return rasterizer.picture(grid, {{1, 1}, CursorShape::hidden}, phases);
}

// The top left corner of a picture.
Picture cropped(const Picture& picture, int width, int height) {
  Picture part{{}, width, height};
  for (int y = 0; y < height; ++y) {
    const auto row = picture.pixels.begin() + y * picture.width;
    part.pixels.insert(part.pixels.end(), row, row + width);
  }
  return part;
}

// Three cells: a letter, a box corner in yellow on blue, a blinking letter on red.
Picture threeCells(bool blinkShown) {
  CellGrid grid;
  grid.cells().fill({0x00, 0x00});
  grid.at(1, 1) = {'A', 0x0F};
  grid.at(1, 2) = {0xC9, 0x1E};
  grid.at(1, 3) = {'W', 0xCF};
  return cropped(rastered(grid, {blinkShown, true}), 27, 16);
}

// Every colour of the palette as foreground and background, and the border's colour around.
CellGrid colourfulScreen(int background = -1) {
  CellGrid grid;
  for (int row = 1; row <= screenRows; ++row) {
    for (int column = 1; column <= screenColumns; ++column) {
      const int back = background >= 0 ? background : row % 8;
      grid.at(row, column) = {static_cast<std::uint8_t>('A' + column % 26),
                              static_cast<std::uint8_t>(back << 4 | column % 16)};
    }
  }
  return grid;
}

int channel(std::uint32_t pixel, int shift) { return static_cast<int>((pixel >> shift) & 0xFF); }

double brightnessOf(std::uint32_t pixel) { return channel(pixel, 16) + channel(pixel, 8) + channel(pixel, 0); }

// The mean brightness of a column (or row) of the output between two places across it.
double meanAlong(const Picture& picture, int at, int from, int to, bool column) {
  double sum = 0;
  for (int k = from; k < to; ++k) {
    sum += brightnessOf(
        picture.pixels[static_cast<std::size_t>(column ? k * picture.width + at : at * picture.width + k)]);
  }
  return sum / (to - from);
}

Look presetWith(const char* name, std::initializer_list<const char*> options) {
  Look look = lookNamed(name);
  for (const char* option : options) setLookOption(look, option);
  return look;
}

const char* const presets[] = {"vga", "crt", "green", "amber", "white"};

class LookPreset : public ::testing::TestWithParam<const char*> {};

// The pictures of each look on three cells, against the pictures kept beside this test. With
// ORX_UPDATE_LOOK_FIXTURES set, the pictures are written there instead.
TEST_P(LookPreset, DrawsThreeCellsAsTheFixtureShows) {
  const std::string name = GetParam();
  const std::filesystem::path fixture =
      std::filesystem::path(ORX_SOURCE_DIR) / "tests/console/window/raster/fixtures" / ("look-" + name + ".png");
  LookRenderer renderer(lookNamed(name), 7);
  renderer.render(threeCells(true), red, milliseconds(0), 64, 40);
  renderer.render(threeCells(false), red, milliseconds(5), 64, 40);  // the blinking cell half way faded
  const Picture& drawn = renderer.output();
  if (std::getenv("ORX_UPDATE_LOOK_FIXTURES") != nullptr) {
    writePngFile(fixture, drawn);
    GTEST_SKIP() << "wrote " << fixture;
  }
  const Picture expected = testing::readPngFile(fixture);
  ASSERT_EQ(expected.width, drawn.width);
  ASSERT_EQ(expected.height, drawn.height);
  for (std::size_t k = 0; k < drawn.pixels.size(); ++k) {
    for (const int shift : {16, 8, 0}) {
      ASSERT_NEAR(channel(drawn.pixels[k], shift), channel(expected.pixels[k], shift), 2)
          << "pixel " << k % 64 << "," << k / 64;
    }
  }
}

// No seam: the border beside the picture is as bright as the picture's own edge, on a screen whose
// border and background are red, across and down.
TEST_P(LookPreset, BorderBesideThePictureIsAsBrightAsItsEdge) {
  CellGrid grid;
  grid.cells().fill({' ', 0x44});
  const Picture screen = rastered(grid);
  for (const auto& [width, height] : {std::pair{640, 360}, std::pair{360, 640}}) {
    const Picture drawn = renderLook(lookNamed(GetParam()), screen, red, width, height);
    const PictureLayout layout = layoutPicture(screen.width, screen.height, width, height);
    const bool wide = layout.left > 0;
    const int inside = wide ? layout.left + 1 : layout.top + 1;
    const int outside = wide ? layout.left - 2 : layout.top - 2;
    const int from = wide ? height / 3 : width / 3;
    const int to = wide ? height * 2 / 3 : width * 2 / 3;
    const double edge = meanAlong(drawn, inside, from, to, wide);
    const double border = meanAlong(drawn, outside, from, to, wide);
    EXPECT_NEAR(border, edge, edge * 0.1) << width << "x" << height;
  }
}

INSTANTIATE_TEST_SUITE_P(Presets, LookPreset, ::testing::ValuesIn(presets));

class MonochromeLook : public ::testing::TestWithParam<const char*> {};

TEST_P(MonochromeLook, EveryLitPixelHasThePhosphorsHue) {
  const Look look = lookNamed(GetParam());
  ASSERT_TRUE(look.phosphor.has_value());
  const Rgb phosphor = *look.phosphor;
  const int strongest = std::max({phosphor.red, phosphor.green, phosphor.blue});
  const Picture drawn = renderLook(look, rastered(colourfulScreen()), Rgb{0, 0, 0xAA}, 480, 300);
  int lit = 0;
  for (const std::uint32_t pixel : drawn.pixels) {
    const int top = std::max({channel(pixel, 16), channel(pixel, 8), channel(pixel, 0)});
    if (top == 0) continue;
    ++lit;
    const double level = static_cast<double>(top) / strongest;
    EXPECT_NEAR(channel(pixel, 16), level * phosphor.red, 1.5) << std::hex << pixel;
    EXPECT_NEAR(channel(pixel, 8), level * phosphor.green, 1.5) << std::hex << pixel;
    ASSERT_NEAR(channel(pixel, 0), level * phosphor.blue, 1.5) << std::hex << pixel;
  }
  EXPECT_GT(lit, 480 * 300 / 2);
}

INSTANTIATE_TEST_SUITE_P(Phosphors, MonochromeLook, ::testing::Values("green", "amber", "white"));

// Each row of the picture gets the same light at scales that are not whole, so that no beat pattern
// shows: the light of the output rows each row of the screen covers, by how much of them it covers.
TEST(ScanLines, GiveEveryRowOfTheScreenTheSameLightAtAnyScale) {
  CellGrid grid;
  grid.cells().fill({' ', 0x77});  // the screen all light grey
  const Picture screen = rastered(grid);
  const Look look = presetWith("crt", {"curvature=0", "vignette=0", "bloom=0", "mask=none"});
  for (const auto& [width, height] : {std::pair{720, 540}, std::pair{1366, 768}, std::pair{1000, 600}}) {
    const Picture drawn = renderLook(look, screen, black, width, height);
    const PictureLayout layout = layoutPicture(screen.width, screen.height, width, height);
    const double rowsPerPixel = static_cast<double>(screen.height) / layout.height;
    std::vector<double> light(static_cast<std::size_t>(screen.height), 0);
    for (int y = layout.top; y < layout.top + layout.height; ++y) {
      const double rowLight = meanAlong(drawn, y, layout.left + 10, layout.left + layout.width - 10, false);
      const double start = (y - layout.top) * rowsPerPixel;
      const double end = start + rowsPerPixel;
      for (int row = static_cast<int>(start); row < end && row < screen.height; ++row) {
        light[static_cast<std::size_t>(row)] +=
            rowLight * (std::min<double>(end, row + 1) - std::max<double>(start, row));
      }
    }
    // The first and last rows of the screen are only partly covered by the smoothing.
    const auto [least, most] = std::minmax_element(light.begin() + 2, light.end() - 2);
    EXPECT_LT(*most / *least, 1.1) << width << "x" << height;
    // And the lines are there to see at a scale of two or more.
    if (height >= 768) {
      const int middle = layout.top + layout.height / 2;
      double darkest = 1e9, brightest = 0;
      for (int y = middle; y < middle + 4; ++y) {
        const double rowLight = meanAlong(drawn, y, layout.left + 10, layout.left + layout.width - 10, false);
        darkest = std::min(darkest, rowLight);
        brightest = std::max(brightest, rowLight);
      }
      EXPECT_LT(darkest, brightest * 0.85) << width << "x" << height;
    }
  }
}

// A cleared cell's light falls to a tenth over `persistence` ms, and then to nothing.
TEST(Afterglow, ClearedCellFadesOverThePersistence) {
  CellGrid grid;
  grid.cells().fill({0x00, 0x00});
  grid.at(12, 40) = {' ', 0x70};
  const Picture lit = rastered(grid);
  grid.at(12, 40) = {0x00, 0x00};
  const Picture cleared = rastered(grid);
  const Look look = presetWith("green", {"persistence=100", "bloom=0", "curvature=0", "contrast=1", "brightness=1"});
  LookRenderer renderer(look);
  const int width = 720;
  const int height = 540;
  const auto cellLight = [&] {
    // The middle of cell (12, 40) on a 720x540 output: x 351-360, y 11 * 21.6 to 12 * 21.6.
    double most = 0;
    for (int y = 240; y < 257; ++y) {
      for (int x = 352; x < 359; ++x)
        most = std::max(most, brightnessOf(renderer.output().pixels[static_cast<std::size_t>(y * width + x)]));
    }
    return most;
  };
  renderer.render(lit, black, milliseconds(0), width, height);
  const double full = cellLight();
  ASSERT_GT(full, 100);
  renderer.render(cleared, black, milliseconds(10), width, height);
  EXPECT_NEAR(cellLight(), full * std::pow(0.1, 0.1), full * 0.03);
  EXPECT_TRUE(renderer.changesOnItsOwn());
  renderer.render(cleared, black, milliseconds(50), width, height);
  EXPECT_NEAR(cellLight(), full * std::pow(0.1, 0.5), full * 0.03);
  renderer.render(cleared, black, milliseconds(110), width, height);
  EXPECT_NEAR(cellLight(), full * 0.1, full * 0.03);
  renderer.render(cleared, black, milliseconds(400), width, height);
  EXPECT_EQ(cellLight(), 0);
  EXPECT_FALSE(renderer.changesOnItsOwn()) << "settled once the light is gone";
  EXPECT_TRUE(renderer.render(cleared, black, milliseconds(500), width, height).empty());
}

// Drawing only what a change reaches gives the picture that drawing everything gives.
TEST(LookRenderer, DrawingWhatChangedShowsWhatDrawingAllShows) {
  const CellGrid before = colourfulScreen();
  CellGrid after = before;
  after.at(5, 10) = {'#', 0x4E};
  for (const char* name : {"vga", "crt", "white", "green"}) {
    for (const auto& [width, height] : {std::pair{720, 540}, std::pair{1000, 600}}) {
      const Look look = lookNamed(name);
      LookRenderer renderer(look);
      renderer.render(rastered(before), red, milliseconds(0), width, height);
      const PixelAreas changed = renderer.render(rastered(after), red, milliseconds(1000), width, height);
      ASSERT_EQ(changed.size(), 1u) << name;
      EXPECT_LT(changed[0].width() * changed[0].height(), width * height / 10) << name << " draws only around the cell";
      EXPECT_EQ(renderer.output().pixels, renderLook(look, rastered(after), red, width, height).pixels)
          << name << " at " << width << "x" << height;
    }
  }
}

// A blinking line near the top and the cursor at the foot turning off on the same frame, as on the special
// access screen: each look redraws two small parts, not the band between them, also while both fade
// (the monochrome looks' afterglow outlasts a blink's phase), and the picture is what drawing it
// whole gives.
TEST(LookRenderer, ChangesFarApartAreDrawnApart) {
  const TextRasterizer rasterizer(markedFont(), 9);
  CellGrid grid = colourfulScreen();
  for (int column = 20; column <= 60; ++column) grid.at(7, column).attribute = 0x8F;  // white on black
  const auto screenOf = [&](bool shown) {
    return rasterizer.picture(grid, {{24, 1}, CursorShape::underline}, {shown, shown});
  };
  const Picture off = screenOf(false);
  const Picture on = screenOf(true);
  for (const char* name : presets) {
    for (const auto& [width, height] : {std::pair{720, 540}, std::pair{1366, 768}, std::pair{1920, 1080}}) {
      const std::string where = std::string(name) + " at " + std::to_string(width) + "x" + std::to_string(height);
      const Look look = lookNamed(name);
      LookRenderer renderer(look);
      renderer.render(on, red, milliseconds(0), width, height);
      renderer.render(on, red, milliseconds(986), width, height);
      for (const int time : {1000, 1014, 1028}) {  // the turn a frame later, then two of its afterglow
        const PixelAreas changed = renderer.render(off, red, milliseconds(time), width, height);
        if (time > 1000 && look.persistence == 0) {
          EXPECT_TRUE(changed.empty()) << where;
          continue;
        }
        ASSERT_EQ(changed.size(), 2u) << where << " at " << time << " ms";
        for (const PixelArea& area : changed) {
          EXPECT_LT(area.width() * area.height(), width * height / 8) << where << " at " << time << " ms";
        }
      }
      renderer.render(off, red, milliseconds(3000), width, height);
      EXPECT_EQ(renderer.output().pixels, renderLook(look, off, red, width, height).pixels) << where;
    }
  }
}

// Partial redraws against whole ones: random changes of the screen (a block of cells, a cursor, the
// blink phases, the border now and then) at sizes smoothed each way, for every look. After each change
// the output differs from the one before only within the area render() returns (the window copies no
// more), and once the afterglow has settled it is what a renderer drawing everything anew draws.
TEST(LookRenderer, PartialRedrawsAddUpToTheWholePicture) {
  const TextRasterizer rasterizer(markedFont(), 9);
  constexpr CursorShape shapes[] = {CursorShape::underline, CursorShape::halfBlock, CursorShape::hidden};
  const std::pair<int, int> sizes[] = {{720, 540}, {1366, 768}, {1000, 600}, {801, 457}, {333, 250}};
  for (const char* name : presets) {
    for (std::size_t sizeIndex = 0; sizeIndex < std::size(sizes); ++sizeIndex) {
      const auto [width, height] = sizes[sizeIndex];
      std::mt19937 random(static_cast<unsigned>(sizeIndex * 31 + std::strlen(name)));
      const auto between = [&random](int low, int high) { return std::uniform_int_distribution(low, high)(random); };
      const Look look = lookNamed(name);
      LookRenderer renderer(look);
      CellGrid grid = colourfulScreen();
      CursorView cursor{{23, 41}, CursorShape::underline};
      BlinkPhases phases{true, true};
      Rgb border = red;
      Picture screen{std::vector<std::uint32_t>(static_cast<std::size_t>(rasterizer.width() * rasterizer.height())),
                     rasterizer.width(), rasterizer.height()};
      const auto draw = [&] { rasterizer.draw(grid, cursor, phases, screen.pixels); };
      draw();
      renderer.render(screen, border, milliseconds(0), width, height);
      std::int64_t time = 0;
      for (int step = 0; step < 10; ++step) {
        const int top = between(1, screenRows);
        const int left = between(1, screenColumns);
        const int bottom = std::min(screenRows, top + between(0, 2));
        const int right = std::min(screenColumns, left + between(0, 12));
        for (int row = top; row <= bottom; ++row) {
          for (int column = left; column <= right; ++column) {
            grid.at(row, column) = {static_cast<std::uint8_t>(between(0, 255)), static_cast<std::uint8_t>(between(0, 255))};
          }
        }
        cursor = {{between(1, screenRows), between(1, screenColumns)}, shapes[between(0, 2)]};
        phases = {between(0, 1) == 1, between(0, 1) == 1};
        if (between(0, 5) == 0) border = vgaPalette[static_cast<std::size_t>(between(0, 7))];
        draw();
        // Every other change comes while the afterglow of the one before still fades.
        time += step % 2 == 0 ? 40 : 1000;
        const Picture before = renderer.output();
        const PixelAreas changed = renderer.render(screen, border, milliseconds(time), width, height);
        const Picture& after = renderer.output();
        const std::string where = std::string(name) + " at " + std::to_string(width) + "x" + std::to_string(height) +
                                  ", change " + std::to_string(step);
        for (int y = 0; y < height; ++y) {
          for (int x = 0; x < width; ++x) {
            const std::size_t k = static_cast<std::size_t>(y * width + x);
            const bool inside = std::any_of(changed.begin(), changed.end(), [x, y](const PixelArea& area) {
              return x >= area.left && x < area.right && y >= area.top && y < area.bottom;
            });
            ASSERT_TRUE(inside || before.pixels[k] == after.pixels[k])
                << where << ": pixel " << x << "," << y << " changed outside the area returned";
          }
        }
        if (step % 2 == 0) continue;
        const Picture whole = renderLook(look, screen, border, width, height);
        for (std::size_t k = 0; k < whole.pixels.size(); ++k) {
          ASSERT_EQ(after.pixels[k], whole.pixels[k]) << where << ": pixel " << k % static_cast<std::size_t>(width)
                                                      << "," << k / static_cast<std::size_t>(width);
        }
      }
    }
  }
}

TEST(LookRenderer, NoiseAndFlickerRepeatForTheSameSeedAndFrame) {
  const Picture screen = rastered(colourfulScreen());
  const Look look = presetWith("crt", {"noise=0.5", "flicker=0.5"});
  const Picture first = renderLook(look, screen, red, 320, 240, milliseconds(100), 42);
  EXPECT_EQ(first.pixels, renderLook(look, screen, red, 320, 240, milliseconds(100), 42).pixels);
  EXPECT_NE(first.pixels, renderLook(look, screen, red, 320, 240, milliseconds(100), 43).pixels);
  EXPECT_NE(first.pixels, renderLook(look, screen, red, 320, 240, milliseconds(200), 42).pixels);
  LookRenderer renderer(look, 42);
  renderer.render(screen, red, milliseconds(0), 320, 240);
  EXPECT_TRUE(renderer.changesOnItsOwn());
}

TEST(LookRenderer, OutputWithNoAreaIsEmpty) {
  LookRenderer renderer(lookNamed("crt"));
  EXPECT_TRUE(renderer.render(rastered(colourfulScreen()), red, milliseconds(0), 0, 0).empty());
  EXPECT_TRUE(renderer.output().pixels.empty());
}

struct OptionCase {
  const char* assignment;
  bool accepted;
};

const OptionCase optionCases[] = {
    {"scanlines=0.3", true},  {"mask=slot", true},       {"bloom=1", true},        {"curvature=0", true},
    {"vignette=0.5", true},   {"persistence=250", true}, {"noise=0.1", true},      {"flicker=1", true},
    {"brightness=2", true},   {"contrast=0.5", true},    {"scanlines=1.5", false}, {"scanlines=", false},
    {"scanlines", false},     {"mask=round", false},     {"bloom=-1", false},      {"glow=1", false},
    {"persistence=x", false}, {"contrast=nan", false},
};

TEST(LookOptions, TakeEachEffectInItsRange) {
  for (const OptionCase& c : optionCases) {
    Look look = lookNamed("crt");
    if (c.accepted) {
      EXPECT_NO_THROW(setLookOption(look, c.assignment)) << c.assignment;
      EXPECT_NE(look, lookNamed("crt")) << c.assignment << " changes the look";
    } else {
      EXPECT_THROW(setLookOption(look, c.assignment), std::invalid_argument) << c.assignment;
    }
  }
  EXPECT_EQ(presetWith("vga", {"mask=slot"}).mask, ShadowMask::slot);
  EXPECT_THROW(lookNamed("sepia"), std::invalid_argument);
  EXPECT_TRUE(isSharp(lookNamed("vga")));
  EXPECT_FALSE(isSharp(lookNamed("crt")));
}

}  // namespace
}  // namespace orx
