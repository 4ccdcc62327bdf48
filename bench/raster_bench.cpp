// The time the rasteriser takes to draw one whole 720x400 frame of a busy screen with the default
// font: every cell a different glyph and colour, a third of them blinking, the cursor shown. The
// window draws one such frame for every change of the screen or of a blink phase.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "console/CellGrid.hpp"
#include "console/window/PsfFont.hpp"
#include "console/window/TextRasterizer.hpp"

namespace orx {
namespace {

CellGrid busyScreen() {
  CellGrid grid;
  for (std::size_t k = 0; k < grid.cells().size(); ++k) {
    grid.cells()[k] = {static_cast<std::uint8_t>(k * 13 % 256), static_cast<std::uint8_t>(k * 7 % 256)};
  }
  return grid;
}

void fullFrame(benchmark::State& state) {
  if (!std::filesystem::exists(defaultFontFile())) {
    state.SkipWithError("the default font is missing (package console-data)");
    return;
  }
  const PsfFont font = PsfFont::load(defaultFontFile());
  const TextRasterizer rasterizer(font, 9);
  const CellGrid grid = busyScreen();
  const CursorView cursor{{12, 40}, CursorShape::underline};
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(rasterizer.width() * rasterizer.height()));
  bool glyphsShown = true;
  for (auto _ : state) {
    rasterizer.draw(grid, cursor, {glyphsShown, true}, pixels);
    benchmark::DoNotOptimize(pixels.data());
    benchmark::ClobberMemory();
    glyphsShown = !glyphsShown;
  }
  state.counters["pixels/s"] = benchmark::Counter(static_cast<double>(pixels.size()),
                                                  benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(fullFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace orx

BENCHMARK_MAIN();
