#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "console/Colour.hpp"
#include "console/Platform.hpp"
#include "console/window/Look.hpp"
#include "console/window/Picture.hpp"
#include "console/window/PictureLayout.hpp"

namespace orx {

// How strong the looks' effects are at 1, shared by the processor's drawing and the graphics card's.
namespace lookTuning {
inline constexpr float maskDim = 0.4f;      // what the grille takes from the other two colours
inline constexpr float largestBend = 0.3f;  // of the half width, at curvature 1
inline constexpr float vignetteAtCorners = 0.6f;
inline constexpr float bloomGain = 1.3f;
inline constexpr float noiseAmplitude = 0.2f;
inline constexpr int maskWidth = 6;  // the grille's pattern, in output pixels
inline constexpr int maskHeight = 4;
}  // namespace lookTuning

// Rows of the screen's picture, the end exclusive: where it may have changed since the last call.
struct ScreenRows {
  int first = 0;
  int end = std::numeric_limits<int>::max();
};

// A rectangle of pixels, right and bottom exclusive.
struct PixelArea {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool empty() const { return right <= left || bottom <= top; }
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool operator==(const PixelArea&) const = default;
};

// The parts of an output that changed: rectangles apart from one another, so that changes far apart
// cost only their own pixels.
using PixelAreas = std::vector<PixelArea>;

// Shows the text screen's picture as the whole output of a display (a window, the full screen, a
// file): the picture at 4:3, as large as fits and centred, on the border colour, enlarged by whole
// factors and smoothed the rest of the way, with the look on the whole of it, border included, so
// that no seam shows where the picture ends.
//
// Pure: the pictures and the time are given, nothing else is read. It keeps the phosphor's light from
// one call to the next (afterglow), and draws anew only the part of the output that a change can
// reach. Noise and flicker come from `seed` and the frame of the time, so the same calls draw the same
// pictures.
class LookRenderer {
 public:
  explicit LookRenderer(Look look, std::uint64_t seed = 0);

  // Draws `screen` (the rasteriser's picture) on `border` as shown at `time` into an output of width x
  // height and returns the part of it that changed since the last call: all of it on the first call,
  // and after a change of size. The screen is compared with the last only in the rows `changed`
  // (a caller that knows that the rest stayed as it was spares the comparison).
  PixelAreas render(const Picture& screen, Rgb border, Nanoseconds time, int width, int height,
                   ScreenRows changed = {});

  // The same as render(), for a renderer of its own (the graphics card's) that draws the output from
  // the state kept here: the light and the bloom at `time`. Returns what changed, as render() does.
  PixelAreas advance(const Picture& screen, Rgb border, Nanoseconds time, int width, int height,
                     ScreenRows changed = {});

  const Picture& output() const { return output_; }  // after render()
  const Look& look() const { return look_; }
  const PictureLayout& layout() const { return layout_; }
  // Whether the output goes on changing while the screen stays as it is: afterglow still fading, or
  // noise or flicker.
  bool changesOnItsOwn() const { return !fading_.empty() || borderFading_ || changesEveryFrame(); }
  // Whether it changes every frame of 1/70 s: noise or flicker.
  bool changesEveryFrame() const { return look_.noise > 0 || look_.flicker > 0; }

  // A pixel's light, 0-1 for red, green and blue, and a fourth value left at 0, so that a pixel is
  // one step of the processor's vector instructions.
  using Lanes = float __attribute__((vector_size(16)));

  // The state another renderer draws from, after advance(): the phosphor's light (of each screen
  // pixel, row by row, and of the border), the bloom's cells (each
  // bloomCell() output pixels across and down), the scan lines' depth and blur, and the frame's
  // flicker and noise.
  const std::vector<Lanes>& light() const { return light_; }
  // The screen pixels whose light the last call changed: all of them after a start.
  const PixelAreas& lightChanged() const { return lightChanged_; }
  const Lanes& borderLight() const { return borderLight_; }
  int screenWidth() const { return screenWidth_; }
  int screenHeight() const { return screenHeight_; }
  const std::vector<Lanes>& bloom() const { return bloom_; }
  int bloomWidth() const { return bloomWidth_; }
  int bloomHeight() const { return bloomHeight_; }
  int bloomCell() const { return bloomCell_; }
  float scanLineBlurring() const { return scanLineBlurring_; }
  // The frame of the noise and the flicker at `time`: a frame of the VGA's 70 a second.
  static std::int64_t frameAt(Nanoseconds time);
  float flickerGain(std::int64_t frame) const;
  std::uint32_t noiseSeed(std::int64_t frame) const;

  // Where an output column or row takes its light from: two pixels and the weight of the second.
  struct Sample {
    int first = 0;
    int second = 0;
    float weight = 0;
    bool inPicture = false;
  };

 private:
  PixelAreas update(const Picture& screen, ScreenRows rows, Rgb border, Nanoseconds time, int width, int height,
                    bool drawn);
  void prepare(int screenWidth, int screenHeight, int width, int height);
  PixelAreas updateLight(const Picture& screen, ScreenRows rows, Rgb border, Nanoseconds time, bool whole);
  PixelArea updateBloom(const PixelArea& area);
  PixelArea outputAreaOf(const PixelArea& sourceArea) const;
  PixelArea bentAreaOf(const PixelArea& area) const;
  void flatRow(int y, int left, int right, Lanes* light);
  void drawFlatUntil(const PixelArea& area, int lastRow, int& nextRow);
  void bendRow(int y, int origin, int left, int right);
  void drawOutput(const PixelArea& area, const PixelArea& flat, std::int64_t frame);

  Look look_;
  std::uint64_t seed_;
  Picture output_;
  PictureLayout layout_;
  int screenWidth_ = 0;
  int screenHeight_ = 0;
  bool started_ = false;
  bool drawsOutput_ = true;
  float scanLineBlurring_ = 0;

  // The phosphor's light, 0-1 for each channel of each screen pixel and of the border.
  std::vector<Lanes> light_;
  std::vector<std::uint32_t> lastScreen_;
  PixelAreas fading_;  // screen pixels whose light is still falling
  PixelAreas lightChanged_;
  Lanes borderLight_{};
  bool borderFading_ = false;
  Nanoseconds lastTime_{0};

  std::vector<Sample> columns_;
  std::vector<Sample> rows_;
  std::vector<float> scanLineGain_;  // by output row
  std::vector<float> vignetteX_;
  std::vector<float> vignetteY_;
  std::vector<Lanes> glassGain_;  // by column and row of the grille's pattern
  std::vector<Lanes> mixedRow_;   // scratch rows
  std::vector<Lanes> mixedBloom_;
  std::vector<Lanes> rowLight_;

  // Bloom: the light averaged into cells of bloomCell_ output pixels and blurred.
  int bloomCell_ = 1;
  int bloomWidth_ = 0;
  int bloomHeight_ = 0;
  std::vector<Lanes> bloomCells_;
  std::vector<Lanes> bloomAcross_;  // blurred across
  std::vector<Lanes> bloom_;        // and down
  std::vector<Sample> bloomColumns_;
  std::vector<Sample> bloomRows_;

  // Curvature: for each output column its place across (-1 to 1) and the factor of the rows' bend
  // there; for the row being drawn, each pixel's place in the flat picture (row -1 beyond the tube) and
  // the weights of its neighbours right and below; and the flat picture.
  std::vector<float> bendPlaces_;
  std::vector<float> bendDowns_;
  std::vector<std::int32_t> bentColumns_;
  std::vector<std::int32_t> bentRows_;
  std::vector<float> bentWeightsX_;
  std::vector<float> bentWeightsY_;
  std::vector<Lanes> flat_;
};

// One picture with the look, from a renderer of its own: for a single frame (a file).
Picture renderLook(const Look& look, const Picture& screen, Rgb border, int width, int height,
                   Nanoseconds time = Nanoseconds(0), std::uint64_t seed = 0);

}  // namespace orx
