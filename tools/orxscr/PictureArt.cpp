#include "PictureArt.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "console/Colour.hpp"

#ifdef ORX_HAVE_CHAFA
#include <chafa.h>
#endif

namespace orx {
namespace {

// The screen as pixels of a cell of 8x8: each is 2.4 times as tall as wide, as the cells are.
constexpr int cellPixels = 8;
constexpr int screenWidth = screenColumns * cellPixels;
constexpr int screenHeight = screenRows * cellPixels;
constexpr double screenAspect = 4.0 / 3.0;

// A block character and how much of each of its 8x8 pixels it inks; the shades ink a share of every
// pixel, as they look from a distance.
struct BlockGlyph {
  char32_t unicode;
  std::uint8_t code;
  float (*coverage)(int x, int y);
  std::size_t inverse;  // the glyph that inks what this one leaves blank
};

constexpr std::array<BlockGlyph, 9> blockGlyphs = {{
    {U' ', 0x20, [](int, int) { return 0.0f; }, 1},
    {U'\u2588', 0xDB, [](int, int) { return 1.0f; }, 0},
    {U'\u2580', 0xDF, [](int, int y) { return y < cellPixels / 2 ? 1.0f : 0.0f; }, 3},
    {U'\u2584', 0xDC, [](int, int y) { return y >= cellPixels / 2 ? 1.0f : 0.0f; }, 2},
    {U'\u258C', 0xDD, [](int x, int) { return x < cellPixels / 2 ? 1.0f : 0.0f; }, 5},
    {U'\u2590', 0xDE, [](int x, int) { return x >= cellPixels / 2 ? 1.0f : 0.0f; }, 4},
    {U'\u2591', 0xB0, [](int, int) { return 0.25f; }, 8},
    {U'\u2592', 0xB1, [](int, int) { return 0.5f; }, 7},
    {U'\u2593', 0xB2, [](int, int) { return 0.75f; }, 6},
}};
constexpr std::size_t firstShade = 6;

struct Colour3 {
  float red = 0, green = 0, blue = 0;
};

Colour3 operator+(Colour3 a, Colour3 b) { return {a.red + b.red, a.green + b.green, a.blue + b.blue}; }
Colour3 operator*(float k, Colour3 a) { return {k * a.red, k * a.green, k * a.blue}; }
float dot(Colour3 a, Colour3 b) { return a.red * b.red + a.green * b.green + a.blue * b.blue; }

Colour3 vgaColour(int number) {
  const Rgb rgb = vgaPalette[static_cast<std::size_t>(number)];
  return {static_cast<float>(rgb.red), static_cast<float>(rgb.green), static_cast<float>(rgb.blue)};
}

// The picture's place on the screen, in screen pixels: as large as the 4:3 screen allows, centred.
struct Placement {
  int left, top, width, height;
};

Placement placementOf(const RgbaPicture& picture) {
  const double aspect = static_cast<double>(picture.width) / picture.height;
  const int width = aspect >= screenAspect ? screenWidth
                                           : std::max(1, static_cast<int>(std::lround(screenWidth * aspect / screenAspect)));
  const int height = aspect >= screenAspect ? std::max(1, static_cast<int>(std::lround(screenHeight * screenAspect / aspect)))
                                            : screenHeight;
  return {(screenWidth - width) / 2, (screenHeight - height) / 2, width, height};
}

// For each of `to` pixels, the source pixels of `from` that it covers and how much of each (a box
// filter: the average of the area a pixel covers, so that nothing is skipped when shrinking).
std::vector<std::vector<std::pair<int, float>>> boxWeights(int from, int to) {
  std::vector<std::vector<std::pair<int, float>>> weights(static_cast<std::size_t>(to));
  const double step = static_cast<double>(from) / to;
  for (int out = 0; out < to; ++out) {
    const double start = out * step;
    const double end = (out + 1) * step;
    for (int in = static_cast<int>(start); in < from && in < end; ++in) {
      const double overlap = std::min<double>(end, in + 1) - std::max<double>(start, in);
      if (overlap > 0) weights[static_cast<std::size_t>(out)].emplace_back(in, static_cast<float>(overlap / step));
    }
  }
  return weights;
}

// The screen's pixels: the picture shrunk or enlarged into its place, over the background colour.
std::vector<Colour3> screenPixels(const RgbaPicture& picture, int background) {
  const Placement place = placementOf(picture);
  const Colour3 paper = vgaColour(background);
  std::vector<Colour3> screen(static_cast<std::size_t>(screenWidth * screenHeight), paper);
  // Premultiplied by alpha while filtering, so that transparent pixels lend no colour to their
  // neighbours.
  struct Premultiplied {
    Colour3 colour;
    float alpha = 0;
  };
  const auto across = boxWeights(picture.width, place.width);
  const auto down = boxWeights(picture.height, place.height);
  std::vector<Premultiplied> rows(static_cast<std::size_t>(picture.height) * static_cast<std::size_t>(place.width));
  for (int y = 0; y < picture.height; ++y) {
    const std::uint8_t* source = picture.pixels.data() + static_cast<std::size_t>(y) * picture.width * 4;
    for (int x = 0; x < place.width; ++x) {
      Premultiplied sum;
      for (const auto& [in, weight] : across[static_cast<std::size_t>(x)]) {
        const std::uint8_t* pixel = source + static_cast<std::size_t>(in) * 4;
        const float alpha = weight * pixel[3] / 255.0f;
        sum.colour = sum.colour + alpha * Colour3{float(pixel[0]), float(pixel[1]), float(pixel[2])};
        sum.alpha += alpha;
      }
      rows[static_cast<std::size_t>(y) * place.width + x] = sum;
    }
  }
  for (int y = 0; y < place.height; ++y) {
    for (int x = 0; x < place.width; ++x) {
      Premultiplied sum;
      for (const auto& [in, weight] : down[static_cast<std::size_t>(y)]) {
        const Premultiplied& pixel = rows[static_cast<std::size_t>(in) * place.width + x];
        sum.colour = sum.colour + weight * pixel.colour;
        sum.alpha += weight * pixel.alpha;
      }
      screen[static_cast<std::size_t>(place.top + y) * screenWidth + place.left + x] =
          sum.colour + std::max(0.0f, 1.0f - sum.alpha) * paper;
    }
  }
  return screen;
}

// The colours for a block glyph in one cell: of all ink and paper pairs the one nearest the cell's
// pixels (least squared error). One of the two must be 0-7 to be the background, or both the same
// (a solid cell); the glyph's inverse swaps their roles, so the pair may have a bright paper.
ScreenCell colourCell(const std::vector<Colour3>& screen, int row, int column, std::size_t glyphIndex) {
  const BlockGlyph& glyph = blockGlyphs[glyphIndex];
  // The error of a pair is E = sum |p - (m ink + (1 - m) paper)|^2 over the pixels p of coverage m;
  // these sums make it a few products per pair.
  Colour3 inkedSum, blankSum;
  float inkSquares = 0, mixed = 0, blankSquares = 0;
  for (int y = 0; y < cellPixels; ++y) {
    for (int x = 0; x < cellPixels; ++x) {
      const Colour3 pixel = screen[static_cast<std::size_t>(row * cellPixels + y) * screenWidth + column * cellPixels + x];
      const float m = glyph.coverage(x, y);
      inkedSum = inkedSum + m * pixel;
      blankSum = blankSum + (1 - m) * pixel;
      inkSquares += m * m, mixed += m * (1 - m), blankSquares += (1 - m) * (1 - m);
    }
  }
  float best = std::numeric_limits<float>::max();
  int bestInk = 0, bestPaper = 0;
  for (int ink = 0; ink < 16; ++ink) {
    const Colour3 inkColour = vgaColour(ink);
    for (int paper = 0; paper < 16; ++paper) {
      if (ink >= 8 && paper >= 8 && ink != paper) continue;
      const Colour3 paperColour = vgaColour(paper);
      const float error = -2 * (dot(inkColour, inkedSum) + dot(paperColour, blankSum)) +
                          dot(inkColour, inkColour) * inkSquares + 2 * dot(inkColour, paperColour) * mixed +
                          dot(paperColour, paperColour) * blankSquares;
      if (error < best) best = error, bestInk = ink, bestPaper = paper;
    }
  }
  // A cell of one colour is a blank on a dark colour or a full block of a bright one.
  if (inkSquares == 0) bestInk = bestPaper;
  if (blankSquares == 0) bestPaper = bestInk;
  if (bestInk == bestPaper) {
    const int colour = bestInk;
    return colour < 8 ? ScreenCell{0x20, static_cast<std::uint8_t>(colour << 4 | colour)}
                      : ScreenCell{0xDB, static_cast<std::uint8_t>(colour)};
  }
  if (bestPaper < 8) return {glyph.code, static_cast<std::uint8_t>(bestPaper << 4 | bestInk)};
  return {blockGlyphs[glyph.inverse].code, static_cast<std::uint8_t>(bestInk << 4 | bestPaper)};
}

#ifdef ORX_HAVE_CHAFA

// Which block glyph chafa finds nearest to each cell's shape, index into blockGlyphs by cell.
std::vector<std::size_t> chooseGlyphs(const std::vector<Colour3>& screen) {
  std::vector<std::uint8_t> rgba;
  rgba.reserve(screen.size() * 4);
  for (const Colour3& pixel : screen) {
    for (const float channel : {pixel.red, pixel.green, pixel.blue}) {
      rgba.push_back(static_cast<std::uint8_t>(std::clamp(std::lround(channel), 0L, 255L)));
    }
    rgba.push_back(0xFF);
  }
  ChafaSymbolMap* shapes = chafa_symbol_map_new();
  ChafaSymbolMap* fills = chafa_symbol_map_new();
  for (std::size_t k = 0; k < blockGlyphs.size(); ++k) {
    ChafaSymbolMap* map = k < firstShade ? shapes : fills;
    chafa_symbol_map_add_by_range(map, blockGlyphs[k].unicode, blockGlyphs[k].unicode);
  }
  // 2000 cells are too few to gain from the threads chafa would start for each step.
  chafa_set_n_threads(1);
  ChafaCanvasConfig* config = chafa_canvas_config_new();
  chafa_canvas_config_set_geometry(config, screenColumns, screenRows);
  chafa_canvas_config_set_cell_geometry(config, cellPixels, cellPixels);
  // The 16 colours, with 8 of them as backgrounds: the choices a cell that does not blink has.
  chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_INDEXED_16_8);
  chafa_canvas_config_set_symbol_map(config, shapes);
  chafa_canvas_config_set_fill_symbol_map(config, fills);
  chafa_canvas_config_set_preprocessing_enabled(config, FALSE);
  chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
  chafa_canvas_config_set_work_factor(config, 1.0f);
  ChafaCanvas* canvas = chafa_canvas_new(config);
  chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, rgba.data(), screenWidth, screenHeight,
                               screenWidth * 4);
  std::vector<std::size_t> glyphs(static_cast<std::size_t>(screenRows * screenColumns), 0);
  for (int row = 0; row < screenRows; ++row) {
    for (int column = 0; column < screenColumns; ++column) {
      const char32_t chosen = chafa_canvas_get_char_at(canvas, column, row);
      const auto known = std::find_if(blockGlyphs.begin(), blockGlyphs.end(),
                                      [&](const BlockGlyph& glyph) { return glyph.unicode == chosen; });
      if (known != blockGlyphs.end()) {
        glyphs[static_cast<std::size_t>(row * screenColumns + column)] =
            static_cast<std::size_t>(known - blockGlyphs.begin());
      }
    }
  }
  chafa_canvas_unref(canvas);
  chafa_canvas_config_unref(config);
  chafa_symbol_map_unref(fills);
  chafa_symbol_map_unref(shapes);
  return glyphs;
}

#else

std::vector<std::size_t> chooseGlyphs(const std::vector<Colour3>&) {
  throw PictureError("pictures cannot be drawn: orxscr was built without chafa (libchafa-dev)");
}

#endif

}  // namespace

CellGrid drawPicture(const RgbaPicture& picture, int background) {
  const std::vector<Colour3> screen = screenPixels(picture, background);
  const std::vector<std::size_t> glyphs = chooseGlyphs(screen);
  CellGrid grid;
  for (int row = 0; row < screenRows; ++row) {
    for (int column = 0; column < screenColumns; ++column) {
      grid.at(row + 1, column + 1) =
          colourCell(screen, row, column, glyphs[static_cast<std::size_t>(row * screenColumns + column)]);
    }
  }
  return grid;
}

}  // namespace orx
