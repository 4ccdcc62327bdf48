#include "console/window/LookRenderer.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <type_traits>

#include "console/window/FrameRate.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orx {

namespace {

using namespace lookTuning;

constexpr float flickerDepth = 0.12f;
constexpr float fadedAway = 0.5f / 255;  // light below a half step of the output shows as none
constexpr int bloomRadius = 3;           // cells
constexpr int bloomCellsOnPictureHeight = 100;
// Changed parts of the output closer than this (pixels) are drawn as one: apart, each row costs a
// pass of its own.
constexpr int nearMargin = 8;

std::size_t index(int x, int y, int width) {
  return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
}

void include(PixelArea& area, const PixelArea& more) {
  if (more.empty()) return;
  if (area.empty()) {
    area = more;
    return;
  }
  area = {std::min(area.left, more.left), std::min(area.top, more.top), std::max(area.right, more.right),
          std::max(area.bottom, more.bottom)};
}

bool near(const PixelArea& a, const PixelArea& b, int margin) {
  return a.left < b.right + margin && b.left < a.right + margin && a.top < b.bottom + margin &&
         b.top < a.bottom + margin;
}

// Lets the areas that overlap or lie within `margin` pixels of one another become one that holds
// them, until the rest lie apart; drops the empty ones.
PixelAreas merged(PixelAreas areas, int margin) {
  std::erase_if(areas, [](const PixelArea& area) { return area.empty(); });
  for (bool joined = true; joined;) {
    joined = false;
    for (std::size_t a = 0; a < areas.size(); ++a) {
      for (std::size_t b = a + 1; b < areas.size(); ++b) {
        if (!near(areas[a], areas[b], margin)) continue;
        include(areas[a], areas[b]);
        areas.erase(areas.begin() + static_cast<std::ptrdiff_t>(b));
        joined = true;
        break;
      }
    }
  }
  return areas;
}

PixelArea clipped(PixelArea area, int width, int height) {
  area = {std::max(area.left, 0), std::max(area.top, 0), std::min(area.right, width), std::min(area.bottom, height)};
  return area.empty() ? PixelArea{} : area;
}

PixelArea grown(const PixelArea& area, int byX, int byY) {
  return {area.left - byX, area.top - byY, area.right + byX, area.bottom + byY};
}

// A repeatable number in [0, 1) for each (seed, a, b), in 32-bit steps that a shader repeats exactly.
float hashed(std::uint32_t seed, std::uint32_t a, std::uint32_t b) {
  std::uint32_t h = seed * 0x9E3779B1u ^ a * 0x85EBCA77u ^ b * 0xC2B2AE3Du;
  h ^= h >> 16;
  h *= 0x7FEB352Du;
  h ^= h >> 15;
  h *= 0x846CA68Bu;
  h ^= h >> 16;
  return static_cast<float>(h >> 8) / 16777216.0f;
}

// Where the centre of output pixel `at` falls in a row of `count` pixels enlarged by `factor` and
// stretched over `shown` pixels from `start`: the two enlarged pixels around it and the weight of the
// second, as smoothing mixes them.
LookRenderer::Sample sampleAt(int at, int start, int shown, int count, int factor) {
  const double enlarged = static_cast<double>(count) * factor;
  const double u = (at - start + 0.5) * enlarged / shown - 0.5;
  const double base = std::floor(u);
  const int last = count * factor - 1;
  const int first = std::clamp(static_cast<int>(base), 0, last);
  const int second = std::clamp(static_cast<int>(base) + 1, 0, last);
  return {first / factor, second / factor, static_cast<float>(u - base), at >= start && at < start + shown};
}

using Lanes = LookRenderer::Lanes;

// What the monitor's phosphor does to the light: nothing (colour), or takes it as one brightness.
enum class Phosphor { none, throughGreyGlass, throughGrille };

Lanes atLeast(Lanes value, Lanes lowest) { return value > lowest ? value : lowest; }
Lanes atMost(Lanes value, Lanes highest) { return value < highest ? value : highest; }

// A row of shades (steps of red, green and blue, the fourth lane unused) as 0x00RRGGBB pixels, each
// channel to the nearest whole step and held to 0-255.
void packRow(const Lanes* shades, int count, std::uint32_t* out) {
  int x = 0;
#if defined(__SSE2__)
  // Four pixels at a time: the conversions' saturation holds the steps to 0-255, and blue, green, red
  // is the order of the bytes of 0x00RRGGBB in memory.
  const __m128 half = _mm_set1_ps(0.5f);
  const __m128i noFourth = _mm_set1_epi32(0x00FFFFFF);
  const auto steps = [&](int k) {
    const __m128 shade = _mm_add_ps(shades[k], half);
    return _mm_cvttps_epi32(_mm_shuffle_ps(shade, shade, _MM_SHUFFLE(3, 0, 1, 2)));
  };
  for (; x + 4 <= count; x += 4) {
    const __m128i low = _mm_packs_epi32(steps(x), steps(x + 1));
    const __m128i high = _mm_packs_epi32(steps(x + 2), steps(x + 3));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_and_si128(_mm_packus_epi16(low, high), noFourth));
  }
#endif
  using Steps = std::int32_t __attribute__((vector_size(16)));
  for (; x < count; ++x) {
    const Steps steps = __builtin_convertvector(atMost(atLeast(shades[x], Lanes{}), Lanes{} + 255) + 0.5f, Steps);
    out[x] = static_cast<std::uint32_t>(steps[0] << 16 | steps[1] << 8 | steps[2]);
  }
}

float luminance(float red, float green, float blue) { return 0.299f * red + 0.587f * green + 0.114f * blue; }

}  // namespace

LookRenderer::LookRenderer(Look look, std::uint64_t seed) : look_(std::move(look)), seed_(seed) {}

void LookRenderer::prepare(int screenWidth, int screenHeight, int width, int height) {
  screenWidth_ = screenWidth;
  screenHeight_ = screenHeight;
  output_.width = width;
  output_.height = height;
  output_.pixels.assign(drawsOutput_ ? index(0, height, width) : 0, 0);
  layout_ = layoutPicture(screenWidth, screenHeight, width, height);
  columns_.resize(static_cast<std::size_t>(width));
  rows_.resize(static_cast<std::size_t>(height));
  mixedRow_.resize(static_cast<std::size_t>(screenWidth));
  rowLight_.resize(static_cast<std::size_t>(width));
  for (int x = 0; x < width; ++x) {
    columns_[static_cast<std::size_t>(x)] = sampleAt(x, layout_.left, layout_.width, screenWidth, layout_.xFactor);
  }
  for (int y = 0; y < height; ++y) {
    rows_[static_cast<std::size_t>(y)] = sampleAt(y, layout_.top, layout_.height, screenHeight, layout_.yFactor);
  }

  // Each output row's brightness is the mean over its own height of the beam's profile down the
  // picture's rows: lit in the upper part of each row and darkest at three quarters, 1 - depth * (1 +
  // cos 2 pi (f - 3/4)) / 2 at the place f within the row, so that at twice the height one output row
  // is lit and the next dark. The mean over any whole row of the picture is the same, so each row of
  // the picture gets the same light; below twice the height, where an output row cannot hold a line,
  // the lines fade out instead of beating.
  const float depth = static_cast<float>(look_.scanlines);
  const double rowsPerPixel = static_cast<double>(screenHeight) / std::max(1, layout_.height);
  const double spread = std::numbers::pi * rowsPerPixel;
  const double blurring = std::sin(spread) / spread * std::clamp(1 / rowsPerPixel - 1, 0.0, 1.0);
  scanLineBlurring_ = static_cast<float>(blurring);
  scanLineGain_.resize(static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    const double place = (y - layout_.top + 0.5) * rowsPerPixel;
    const double f = place - std::floor(place);
    scanLineGain_[static_cast<std::size_t>(y)] =
        static_cast<float>(1 - depth / 2 - depth / 2 * blurring * std::cos(2 * std::numbers::pi * (f - 0.75)));
  }

  const auto vignette = [this](int count, std::vector<float>& gains) {
    gains.resize(static_cast<std::size_t>(count));
    for (int at = 0; at < count; ++at) {
      const float n = (at + 0.5f) * 2 / count - 1;
      gains[static_cast<std::size_t>(at)] =
          1 - static_cast<float>(look_.vignette) * vignetteAtCorners / 2 * n * n * n * n;
    }
  };
  vignette(width, vignetteX_);
  vignette(height, vignetteY_);

  // The grille's gain for each colour, in a pattern 6 pixels across and 4 down, times the vignette's
  // across, for each column of the 4 rows of the pattern.
  glassGain_.resize(index(0, maskHeight, width));
  for (int my = 0; my < maskHeight; ++my) {
    for (int x = 0; x < width; ++x) {
      const int mx = x % maskWidth;
      int lit = -1;
      bool dark = false;
      switch (look_.mask) {
        case ShadowMask::none:
          break;
        case ShadowMask::aperture:
          lit = mx % 3;
          break;
        case ShadowMask::slot:  // the stripes broken into slots, every other triad offset by half
          lit = mx % 3;
          dark = (my + (mx / 3) * 2) % maskHeight == maskHeight - 1;
          break;
        case ShadowMask::shadow:
          lit = (mx + (my % 2) * 2) % 3;
          break;  // dots in offset rows
      }
      Lanes& gains = glassGain_[index(x, my, width)];
      for (int c = 0; c < 3; ++c) {
        const float grille = lit < 0 || (c == lit && !dark) ? 1 : 1 - maskDim;
        gains[c] = grille * vignetteX_[static_cast<std::size_t>(x)];
      }
      gains[3] = 0;
    }
  }

  if (look_.bloom > 0) {
    bloomCell_ = std::max(2, layout_.height / bloomCellsOnPictureHeight);
    bloomWidth_ = (width + bloomCell_ - 1) / bloomCell_;
    bloomHeight_ = (height + bloomCell_ - 1) / bloomCell_;
    bloom_.assign(static_cast<std::size_t>(bloomWidth_ * bloomHeight_), Lanes{});
    bloomCells_ = bloomAcross_ = bloom_;
    mixedBloom_.resize(static_cast<std::size_t>(bloomWidth_));
    const auto cells = [this](int count, int cellCount, std::vector<Sample>& samples) {
      samples.resize(static_cast<std::size_t>(count));
      for (int at = 0; at < count; ++at) {
        const float u = (at + 0.5f) / static_cast<float>(bloomCell_) - 0.5f;
        const int base = static_cast<int>(std::floor(u));
        samples[static_cast<std::size_t>(at)] = {std::clamp(base, 0, cellCount - 1),
                                                 std::clamp(base + 1, 0, cellCount - 1), u - static_cast<float>(base),
                                                 true};
      }
    };
    cells(width, bloomWidth_, bloomColumns_);
    cells(height, bloomHeight_, bloomRows_);
  }

  bendPlaces_.clear();
  flat_.clear();
  if (look_.curvature > 0 && drawsOutput_) {
    // The tube bulges: each output pixel shows the flat picture from further out, the more so the
    // further it is from the middle across; the columns' share of it here, the rows' in bendRow().
    const float bend = static_cast<float>(look_.curvature) * largestBend;
    // Room for whole fours of columns (bendRow()).
    const std::size_t columns = static_cast<std::size_t>(width) + 3;
    bendPlaces_.assign(columns, 0);
    bendDowns_.assign(columns, 1);
    for (int x = 0; x < width; ++x) {
      const float nx = (x + 0.5f) * 2 / width - 1;
      bendPlaces_[static_cast<std::size_t>(x)] = nx;
      bendDowns_[static_cast<std::size_t>(x)] = 1 + bend * nx * nx;
    }
    bentColumns_.resize(columns);
    bentRows_.resize(columns);
    bentWeightsX_.resize(columns);
    bentWeightsY_.resize(columns);
    flat_.assign(index(0, height, width), Lanes{});
  }
}

// Takes the screen's colours as the phosphor's light: at once where they are brighter, fading by the
// afterglow where they are darker. Returns the screen pixels whose light changed.
PixelAreas LookRenderer::updateLight(const Picture& screen, ScreenRows rows, Rgb border, Nanoseconds time,
                                     bool whole) {
  const float elapsedMs = started_ ? std::max(0.0f, static_cast<float>((time - lastTime_).count()) / 1e6f) : 0;
  const float decay =
      look_.persistence > 0 && started_ ? std::pow(0.1f, elapsedMs / static_cast<float>(look_.persistence)) : 0;
  lastTime_ = time;

  PixelAreas changed;
  if (whole) {
    lastScreen_ = screen.pixels;
    changed = {{0, 0, screenWidth_, screenHeight_}};
  } else {
    // Each run of changed rows one area, as wide as its changes reach; the areas still fading too.
    changed = fading_;
    const std::size_t rowSize = static_cast<std::size_t>(screenWidth_) * sizeof(std::uint32_t);
    PixelArea run;
    for (int y = std::max(rows.first, 0); y < std::min(rows.end, screenHeight_); ++y) {
      const std::uint32_t* now = screen.pixels.data() + index(0, y, screenWidth_);
      std::uint32_t* before = lastScreen_.data() + index(0, y, screenWidth_);
      if (std::memcmp(now, before, rowSize) == 0) continue;
      int first = 0;
      while (now[first] == before[first]) ++first;
      int last = screenWidth_ - 1;
      while (now[last] == before[last]) --last;
      if (!run.empty() && run.bottom != y) {
        changed.push_back(run);
        run = {};
      }
      include(run, {first, y, last + 1, y + 1});
      std::memcpy(before, now, rowSize);
    }
    changed.push_back(run);
    // Apart from one another, so that no pixel's light fades twice in one call.
    changed = merged(std::move(changed), 0);
  }
  if (light_.size() != index(0, screenHeight_, screenWidth_))
    light_.assign(index(0, screenHeight_, screenWidth_), Lanes{});

  const bool monochrome = look_.phosphor.has_value();
  const auto target = [monochrome](std::uint32_t pixel) {
    const float red = static_cast<float>((pixel >> 16) & 0xFF) * (1 / 255.0f);
    const float green = static_cast<float>((pixel >> 8) & 0xFF) * (1 / 255.0f);
    const float blue = static_cast<float>(pixel & 0xFF) * (1 / 255.0f);
    if (!monochrome) return Lanes{red, green, blue, 0};
    const float level = luminance(red, green, blue);
    return Lanes{level, level, level, 0};
  };
  // Returns whether the light is still above its target.
  const auto glow = [decay](Lanes& light, const Lanes& wanted) {
    const Lanes after = atLeast(light * decay, wanted);
    const Lanes excess = after - wanted;
    light = excess < fadedAway ? wanted : after;
    return std::max({excess[0], excess[1], excess[2]}) >= fadedAway;
  };

  PixelAreas fading;
  for (const PixelArea& area : changed) {
    PixelArea fadingHere;
    for (int y = area.top; y < area.bottom; ++y) {
      const std::uint32_t* pixels = &screen.pixels[index(0, y, screenWidth_)];
      Lanes* light = &light_[index(0, y, screenWidth_)];
      // A row's pixels come in runs of one colour: each run's light is worked out once.
      std::uint32_t runColour = pixels[area.left];
      Lanes wanted = target(runColour);
      const auto wantedAt = [&](int x) {
        if (pixels[x] != runColour) wanted = target(runColour = pixels[x]);
        return wanted;
      };
      if (decay == 0) {  // no afterglow: the light is the colour
        for (int x = area.left; x < area.right; ++x) light[x] = wantedAt(x);
        continue;
      }
      int first = screenWidth_;
      int last = -1;
      for (int x = area.left; x < area.right; ++x) {
        if (glow(light[x], wantedAt(x))) {
          first = std::min(first, x);
          last = x;
        }
      }
      if (last >= 0) include(fadingHere, {first, y, last + 1, y + 1});
    }
    if (!fadingHere.empty()) fading.push_back(fadingHere);
  }
  fading_ = std::move(fading);

  borderFading_ =
      glow(borderLight_, target(std::uint32_t{border.red} << 16 | std::uint32_t{border.green} << 8 | border.blue));
  started_ = true;
  return changed;
}

// The bloom of the cells under `area` (output pixels) and of those their blur reaches; returns the
// output pixels whose bloom changed.
PixelArea LookRenderer::updateBloom(const PixelArea& area) {
  const PixelArea cells{area.left / bloomCell_, area.top / bloomCell_, (area.right - 1) / bloomCell_ + 1,
                        (area.bottom - 1) / bloomCell_ + 1};
  // The light of each cell: the mean of the picture's light or the border's over the cell's output
  // pixels, taken at every other pixel's screen pixel, which is enough for a blur.
  const int step = std::max(1, bloomCell_ / 2);
  for (int cy = cells.top; cy < cells.bottom; ++cy) {
    for (int cx = cells.left; cx < cells.right; ++cx) {
      Lanes sum{};
      int count = 0;
      for (int y = cy * bloomCell_ + step / 2; y < std::min(output_.height, (cy + 1) * bloomCell_); y += step) {
        const Sample& row = rows_[static_cast<std::size_t>(y)];
        for (int x = cx * bloomCell_ + step / 2; x < std::min(output_.width, (cx + 1) * bloomCell_); x += step) {
          const Sample& column = columns_[static_cast<std::size_t>(x)];
          sum +=
              row.inPicture && column.inPicture ? light_[index(column.first, row.first, screenWidth_)] : borderLight_;
          ++count;
        }
      }
      bloomCells_[index(cx, cy, bloomWidth_)] = count > 0 ? sum / static_cast<float>(count) : Lanes{};
    }
  }
  // A Gaussian blur, across and then down, of the cells the changed ones reach.
  std::array<float, 2 * bloomRadius + 1> kernel{};
  float total = 0;
  for (int k = -bloomRadius; k <= bloomRadius; ++k) {
    kernel[static_cast<std::size_t>(k + bloomRadius)] = std::exp(-0.5f * static_cast<float>(k * k) / 2.25f);
    total += kernel[static_cast<std::size_t>(k + bloomRadius)];
  }
  for (float& weight : kernel) weight /= total;
  const auto blur = [&](const std::vector<Lanes>& from, std::vector<Lanes>& to, const PixelArea& reach, int dx,
                        int dy) {
    for (int y = reach.top; y < reach.bottom; ++y) {
      for (int x = reach.left; x < reach.right; ++x) {
        Lanes mixed{};
        for (int k = -bloomRadius; k <= bloomRadius; ++k) {
          const int sx = std::clamp(x + k * dx, 0, bloomWidth_ - 1);
          const int sy = std::clamp(y + k * dy, 0, bloomHeight_ - 1);
          mixed += kernel[static_cast<std::size_t>(k + bloomRadius)] * from[index(sx, sy, bloomWidth_)];
        }
        to[index(x, y, bloomWidth_)] = mixed;
      }
    }
  };
  const PixelArea across = clipped(grown(cells, bloomRadius, 0), bloomWidth_, bloomHeight_);
  blur(bloomCells_, bloomAcross_, across, 1, 0);
  const PixelArea blurred = clipped(grown(across, 0, bloomRadius), bloomWidth_, bloomHeight_);
  blur(bloomAcross_, bloom_, blurred, 0, 1);
  // Each output pixel mixes the two cells on either side of its centre: those up to half a cell and
  // one pixel beyond a changed cell.
  const int beyond = bloomCell_ / 2 + 1;
  return clipped({blurred.left * bloomCell_ - beyond, blurred.top * bloomCell_ - beyond,
                  blurred.right * bloomCell_ + beyond, blurred.bottom * bloomCell_ + beyond},
                 output_.width, output_.height);
}

// The output pixels that show the light of `sourceArea` (screen pixels), before bloom and bending.
PixelArea LookRenderer::outputAreaOf(const PixelArea& sourceArea) const {
  if (sourceArea.empty()) return {};
  const auto outputAt = [](int at, int start, int shown, int count) {
    return start + static_cast<int>(std::floor(static_cast<double>(at) * shown / count));
  };
  const PixelArea area{outputAt(sourceArea.left, layout_.left, layout_.width, screenWidth_) - 1,
                       outputAt(sourceArea.top, layout_.top, layout_.height, screenHeight_) - 1,
                       outputAt(sourceArea.right, layout_.left, layout_.width, screenWidth_) + 2,
                       outputAt(sourceArea.bottom, layout_.top, layout_.height, screenHeight_) + 2};
  return clipped(area, output_.width, output_.height);
}

// The tube takes each output pixel's light from further out, by a factor from 1 to 1 + bend about the
// middle: the output pixels that show the flat picture's `area` lie between it and it shrunk by that
// factor.
PixelArea LookRenderer::bentAreaOf(const PixelArea& area) const {
  const float factor = 1 / (1 + static_cast<float>(look_.curvature) * largestBend);
  const float middleX = output_.width / 2.0f;
  const float middleY = output_.height / 2.0f;
  const auto shrunk = [factor](int at, float middle) { return middle + (static_cast<float>(at) - middle) * factor; };
  const PixelArea bent{
      static_cast<int>(std::floor(std::min(static_cast<float>(area.left), shrunk(area.left, middleX)))) - 1,
      static_cast<int>(std::floor(std::min(static_cast<float>(area.top), shrunk(area.top, middleY)))) - 1,
      static_cast<int>(std::ceil(std::max(static_cast<float>(area.right), shrunk(area.right, middleX)))) + 1,
      static_cast<int>(std::ceil(std::max(static_cast<float>(area.bottom), shrunk(area.bottom, middleY)))) + 1};
  return clipped(bent, output_.width, output_.height);
}

// One output row of the picture on its border with scan lines and bloom, columns left to right,
// before the tube bends it and the glass's grille, vignette, noise and flicker are put on it.
void LookRenderer::flatRow(int y, int left, int right, Lanes* light) {
  const Sample& row = rows_[static_cast<std::size_t>(y)];
  const float gain = scanLineGain_[static_cast<std::size_t>(y)];
  const Lanes border = borderLight_ * gain;
  // The columns that show the picture; those either side show the border.
  const int pictureLeft = row.inPicture ? std::clamp(layout_.left, left, right) : right;
  const int pictureRight = row.inPicture ? std::clamp(layout_.left + layout_.width, pictureLeft, right) : right;
  Lanes* mixed = mixedRow_.data();
  if (pictureLeft < pictureRight) {
    // The two rows of the screen this row lies between, mixed once for the columns it shows.
    const Lanes* upper = &light_[index(0, row.first, screenWidth_)];
    const Lanes* lower = &light_[index(0, row.second, screenWidth_)];
    const int last = columns_[static_cast<std::size_t>(pictureRight - 1)].second;
    for (int k = columns_[static_cast<std::size_t>(pictureLeft)].first; k <= last; ++k) {
      mixed[k] = (upper[k] + (lower[k] - upper[k]) * row.weight) * gain;
    }
  }
  const Lanes* bloom = mixedBloom_.data();
  if (look_.bloom > 0) {
    // The two rows of the bloom's cells likewise.
    const Sample& bloomRow = bloomRows_[static_cast<std::size_t>(y)];
    const float amount = static_cast<float>(look_.bloom) * bloomGain;
    const Lanes* upper = &bloom_[index(0, bloomRow.first, bloomWidth_)];
    const Lanes* lower = &bloom_[index(0, bloomRow.second, bloomWidth_)];
    const int last = bloomColumns_[static_cast<std::size_t>(right - 1)].second;
    for (int k = bloomColumns_[static_cast<std::size_t>(left)].first; k <= last; ++k) {
      mixedBloom_[static_cast<std::size_t>(k)] = amount * (upper[k] + (lower[k] - upper[k]) * bloomRow.weight);
    }
  }
  // Each column's light, and its bloom where there is one, in one pass.
  const auto draw = [&](auto bloomed) {
    const auto withBloom = [&](int x, Lanes shade) {
      if constexpr (bloomed) {
        const Sample& column = bloomColumns_[static_cast<std::size_t>(x)];
        const Lanes first = bloom[column.first];
        shade += first + (bloom[column.second] - first) * column.weight;
      }
      light[x - left] = shade;
    };
    for (int x = left; x < pictureLeft; ++x) withBloom(x, border);
    for (int x = pictureLeft; x < pictureRight; ++x) {
      const Sample& column = columns_[static_cast<std::size_t>(x)];
      const Lanes first = mixed[column.first];
      withBloom(x, first + (mixed[column.second] - first) * column.weight);
    }
    for (int x = pictureRight; x < right; ++x) withBloom(x, border);
  };
  if (look_.bloom > 0) {
    draw(std::true_type{});
  } else {
    draw(std::false_type{});
  }
}

void LookRenderer::drawFlatUntil(const PixelArea& area, int lastRow, int& nextRow) {
  for (; nextRow < area.bottom && nextRow <= lastRow; ++nextRow) {
    flatRow(nextRow, area.left, area.right, &flat_[index(area.left, nextRow, output_.width)]);
  }
}

// For the output row y from column left to right: the flat picture's pixel each shows (row -1
// beyond the tube's edge) and the weights of its neighbours right and below, kept from column
// `origin` on. Every step is the same for each column, so the processor takes four at a time.
void LookRenderer::bendRow(int y, int origin, int left, int right) {
  using Wholes = std::int32_t __attribute__((vector_size(16)));
  const int width = output_.width;
  const int height = output_.height;
  const float bend = static_cast<float>(look_.curvature) * largestBend;
  const float ny = (y + 0.5f) * 2 / height - 1;
  const float across = 1 + bend * ny * ny;
  const Lanes lastColumn = Lanes{} + static_cast<float>(std::max(width - 2, 0));
  const Lanes lastRow = Lanes{} + static_cast<float>(std::max(height - 2, 0));
  const Lanes one = Lanes{} + 1;
  // Four columns at a time, into rows that have room for the last four.
  for (int x = left; x < right; x += 4) {
    Lanes place;
    Lanes down;
    std::memcpy(&place, &bendPlaces_[static_cast<std::size_t>(x)], sizeof place);
    std::memcpy(&down, &bendDowns_[static_cast<std::size_t>(x)], sizeof down);
    const Lanes tx = place * across;
    const Lanes ty = ny * down;
    // Clamped to the picture, and to its last but one pixel so that the neighbours are in it.
    const Lanes u = atLeast((tx + 1) * 0.5f * static_cast<float>(width) - 0.5f, Lanes{});
    const Lanes v = atLeast((ty + 1) * 0.5f * static_cast<float>(height) - 0.5f, Lanes{});
    const Wholes column = __builtin_convertvector(atMost(u, lastColumn), Wholes);
    const Wholes row = __builtin_convertvector(atMost(v, lastRow), Wholes);
    const Wholes onTube = (tx >= -1) & (tx <= 1) & (ty >= -1) & (ty <= 1);
    const Wholes rows = onTube ? row : Wholes{} - 1;
    const Lanes weightsX = atMost(u - __builtin_convertvector(column, Lanes), one);
    const Lanes weightsY = atMost(v - __builtin_convertvector(row, Lanes), one);
    const std::size_t at = static_cast<std::size_t>(x - origin);
    std::memcpy(&bentColumns_[at], &column, sizeof column);
    std::memcpy(&bentRows_[at], &rows, sizeof rows);
    std::memcpy(&bentWeightsX_[at], &weightsX, sizeof weightsX);
    std::memcpy(&bentWeightsY_[at], &weightsY, sizeof weightsY);
  }
}

// Draws `area` of the output; with the tube's bend, the flat picture's `flat` rows anew first, each
// just before the first output row that shows it, so that it is still in the processor's cache.
void LookRenderer::drawOutput(const PixelArea& area, const PixelArea& flat, std::int64_t frame) {
  const float flicker = flickerGain(frame);
  // ((v - 1/2) * contrast + 1/2) * brightness as one product and sum, in steps of the output (0-255).
  const float contrast = static_cast<float>(look_.contrast);
  const float brightness = static_cast<float>(look_.brightness);
  const float scale = contrast * brightness * 255;
  const Lanes threeLanes{1, 1, 1, 0};
  const Lanes offset = threeLanes * ((0.5f - 0.5f * contrast) * brightness * 255);
  const float noise = static_cast<float>(look_.noise) * noiseAmplitude * scale;
  const std::uint32_t noiseSeeded = noiseSeed(frame);
  // A monochrome monitor shows its phosphor's one colour, never a lighter or other shade: the sum of
  // the light's three steps only scales it.
  const bool monochrome = look_.phosphor.has_value();
  const Rgb phosphor = look_.phosphor.value_or(Rgb{});
  const Lanes phosphorShare = Lanes{static_cast<float>(phosphor.red), static_cast<float>(phosphor.green),
                                    static_cast<float>(phosphor.blue), 0} *
                              (1 / (3.0f * 255));
  const bool greyGlass = look_.mask == ShadowMask::none;
  const bool curved = !bendPlaces_.empty();
  const int width = output_.width;
  const int count = area.width();
  const float bend = static_cast<float>(look_.curvature) * largestBend;
  // The flat picture's neighbours right and below that smoothing mixes in, none past a last one.
  const std::size_t nextColumn = width > 1 ? 1 : 0;
  const std::size_t nextRow = output_.height > 1 ? static_cast<std::size_t>(width) : 0;
  int nextFlatRow = flat.top;

  // Where the tube bends a part of the picture, the output pixels in `area` that mix none of it.
  const bool partly = curved && flat != PixelArea{0, 0, width, output_.height};
  for (int y = area.top; y < area.bottom; ++y) {
    Lanes* light = rowLight_.data();
    int from = 0;
    int to = count;
    if (curved) {
      // The lowest the row reaches into the flat picture: below the middle its ends, above it its
      // middle; and the row below that, which smoothing mixes in.
      const float ny = (y + 0.5f) * 2 / output_.height - 1;
      const float lowest = ny > 0 ? ny * (1 + bend) : ny;
      drawFlatUntil(flat, static_cast<int>((lowest + 1) / 2 * output_.height - 0.5f) + 2, nextFlatRow);
      if (partly) {
        // The columns of this row that show the flat picture's columns changed, and one more either
        // side: the tube takes the row's light from further out across by the row's own factor.
        const float across = 1 + bend * ny * ny;
        const auto columnShowing = [&](int column) {
          const float place = ((column + 0.5f) * 2 / width - 1) / across;
          return static_cast<int>(std::floor((place + 1) / 2 * width - 0.5f));
        };
        from = std::clamp(columnShowing(flat.left - 1) - 2 - area.left, 0, count);
        to = std::clamp(columnShowing(flat.right) + 3 - area.left, from, count);
      }
      bendRow(y, area.left, area.left + from, area.left + to);
      const Lanes* flatPicture = flat_.data();
      const std::int32_t* rows = bentRows_.data();
      const std::int32_t* columns = bentColumns_.data();
      const float* weightsX = bentWeightsX_.data();
      const float* weightsY = bentWeightsY_.data();
      if (partly) {
        // Only the pixels that mix some of the flat picture drawn anew; the others are as they were.
        const auto mixesFlat = [&](int x) {
          return rows[x] >= 0 && rows[x] + 1 >= flat.top && rows[x] < flat.bottom && columns[x] + 1 >= flat.left &&
                 columns[x] < flat.right;
        };
        while (from < to && !mixesFlat(from)) ++from;
        while (to > from && !mixesFlat(to - 1)) --to;
      }
      for (int x = from; x < to; ++x) {
        if (rows[x] < 0) {
          light[x] = Lanes{};
          continue;
        }
        const Lanes* a = flatPicture + index(columns[x], rows[x], width);
        const Lanes* c = a + nextRow;
        const Lanes top = a[0] + (a[nextColumn] - a[0]) * weightsX[x];
        const Lanes bottom = c[0] + (c[nextColumn] - c[0]) * weightsX[x];
        light[x] = top + (bottom - top) * weightsY[x];
      }
    } else {
      flatRow(y, area.left, area.right, light);
    }
    // The glass: the grille and the vignette's gain for each column of this row, the vignette's and
    // the flicker's for the row; then the grain, contrast and brightness.
    const float rowGain = vignetteY_[static_cast<std::size_t>(y)] * flicker * scale;
    const Lanes* glass = &glassGain_[index(area.left, y % maskHeight, width)];
    // One loop for each kind of look, so that no pixel asks which it is.
    const auto tone = [&](auto grained, auto phosphorKind) {
      for (int x = from; x < to; ++x) {
        Lanes shade = light[x] * glass[x] * rowGain + offset;
        if constexpr (grained) {
          shade += threeLanes * noise *
                   (hashed(noiseSeeded, static_cast<std::uint32_t>(area.left + x), static_cast<std::uint32_t>(y)) -
                    0.5f);
        }
        if constexpr (phosphorKind != Phosphor::none) {
          shade = atMost(atLeast(shade, Lanes{}), Lanes{} + 255);
          // Where the glass has no grille the three are one light already.
          shade = phosphorKind == Phosphor::throughGreyGlass ? shade * (3 * phosphorShare)
                                                             : (shade[0] + shade[1] + shade[2]) * phosphorShare;
        }
        light[x] = shade;
      }
    };
    const auto toneOf = [&](auto grained) {
      if (!monochrome) {
        tone(grained, std::integral_constant<Phosphor, Phosphor::none>{});
      } else if (greyGlass) {
        tone(grained, std::integral_constant<Phosphor, Phosphor::throughGreyGlass>{});
      } else {
        tone(grained, std::integral_constant<Phosphor, Phosphor::throughGrille>{});
      }
    };
    if (noise > 0) {
      toneOf(std::true_type{});
    } else {
      toneOf(std::false_type{});
    }
    packRow(light + from, to - from, &output_.pixels[index(area.left + from, y, width)]);
  }
  drawFlatUntil(flat, flat.bottom, nextFlatRow);  // the flat picture whole for the next change
}

std::int64_t LookRenderer::frameAt(Nanoseconds time) { return vgaFrameRate.frameAt(time); }

std::uint32_t LookRenderer::noiseSeed(std::int64_t frame) const {
  return static_cast<std::uint32_t>(seed_ ^ (seed_ >> 32)) ^ static_cast<std::uint32_t>(frame);
}

float LookRenderer::flickerGain(std::int64_t frame) const {
  return 1 -
         static_cast<float>(look_.flicker) * flickerDepth *
             hashed(static_cast<std::uint32_t>(seed_ ^ (seed_ >> 32)), static_cast<std::uint32_t>(frame), 0xF11C4Eu);
}

PixelAreas LookRenderer::render(const Picture& screen, Rgb border, Nanoseconds time, int width, int height,
                                ScreenRows changed) {
  return update(screen, changed, border, time, width, height, true);
}

PixelAreas LookRenderer::advance(const Picture& screen, Rgb border, Nanoseconds time, int width, int height,
                                 ScreenRows changed) {
  return update(screen, changed, border, time, width, height, false);
}

PixelAreas LookRenderer::update(const Picture& screen, ScreenRows rows, Rgb border, Nanoseconds time, int width,
                                int height, bool drawn) {
  if (width <= 0 || height <= 0 || screen.width <= 0 || screen.height <= 0) {
    output_ = {{}, std::max(width, 0), std::max(height, 0)};
    output_.pixels.assign(index(0, output_.height, output_.width), 0);
    started_ = false;
    lightChanged_.clear();
    return {};
  }
  bool whole = !started_ || width != output_.width || height != output_.height || screen.width != screenWidth_ ||
               screen.height != screenHeight_ || drawn != drawsOutput_;
  if (whole) {
    drawsOutput_ = drawn;
    prepare(screen.width, screen.height, width, height);
    started_ = false;
  }
  const Lanes borderBefore = borderLight_;
  lightChanged_ = updateLight(screen, rows, border, time, whole);
  whole = whole ||
          !(borderBefore[0] == borderLight_[0] && borderBefore[1] == borderLight_[1] &&
            borderBefore[2] == borderLight_[2]) ||
          look_.noise > 0 || look_.flicker > 0;
  const PixelArea all{0, 0, width, height};
  // The output pixels each change of light reaches, with its bloom; those that come near one another
  // drawn as one.
  PixelAreas flats;
  for (const PixelArea& changed : whole ? PixelAreas{{0, 0, screenWidth_, screenHeight_}} : lightChanged_) {
    const PixelArea lit = whole ? all : outputAreaOf(changed);
    PixelArea flat = lit;
    if (look_.bloom > 0 && !lit.empty()) include(flat, updateBloom(lit));
    flats.push_back(flat);
  }
  flats = merged(std::move(flats), nearMargin);
  if (!drawn || flats.empty()) return flats;
  if (bendPlaces_.empty()) {
    for (const PixelArea& area : flats) drawOutput(area, {}, frameAt(time));
    return flats;
  }
  // The tube moves each part's pixels: the parts whose bent areas come near are drawn as one too, so
  // that no output pixel is drawn twice or from a flat picture only half drawn anew.
  struct Part {
    PixelArea flat;
    PixelArea bent;
  };
  std::vector<Part> parts;
  for (const PixelArea& flat : flats) parts.push_back({flat, whole ? all : bentAreaOf(flat)});
  for (bool joined = true; joined;) {
    joined = false;
    for (std::size_t a = 0; a < parts.size() && !joined; ++a) {
      for (std::size_t b = a + 1; b < parts.size() && !joined; ++b) {
        if (!near(parts[a].bent, parts[b].bent, nearMargin) && !near(parts[a].flat, parts[b].flat, nearMargin)) {
          continue;
        }
        include(parts[a].flat, parts[b].flat);
        parts[a].bent = bentAreaOf(parts[a].flat);
        if (whole) parts[a].bent = all;
        parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(b));
        joined = true;
      }
    }
  }
  PixelAreas drawnAreas;
  for (const Part& part : parts) {
    drawOutput(part.bent, part.flat, frameAt(time));
    drawnAreas.push_back(part.bent);
  }
  return drawnAreas;
}

Picture renderLook(const Look& look, const Picture& screen, Rgb border, int width, int height, Nanoseconds time,
                   std::uint64_t seed) {
  LookRenderer renderer(look, seed);
  renderer.render(screen, border, time, width, height);
  return renderer.output();
}

}  // namespace orx
