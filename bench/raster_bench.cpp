// The time the rasteriser takes to draw one whole 720x400 frame of a busy screen with the default
// font: every cell a different glyph and colour, a third of them blinking, the cursor shown. The
// window draws one such frame for every change of the screen or of a blink phase.
//
// And the time each look takes on one core to draw a whole output of that screen at 720x540,
// 1440x1080 and 1920x1080 (goal: within a frame of the VGA, 14.3 ms, at 1920x1080), the screen
// changing at every frame so that nothing is left over from the one before. And the mean time of a
// frame at rest, while the cursor (and a line) blink.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "console/CellGrid.hpp"
#include "console/Colour.hpp"
#include "console/window/LookRenderer.hpp"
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

// The default font; none, and the benchmark skipped, without it.
std::optional<PsfFont> defaultFont(benchmark::State& state) {
  if (!std::filesystem::exists(defaultFontFile())) {
    state.SkipWithError("the default font is missing (package console-data)");
    return std::nullopt;
  }
  return PsfFont::load(defaultFontFile());
}

void fullFrame(benchmark::State& state) {
  const std::optional<PsfFont> font = defaultFont(state);
  if (!font) return;
  const TextRasterizer rasterizer(*font, 9);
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

constexpr const char* lookNames[] = {"vga", "crt", "green", "amber", "white"};

void lookFrame(benchmark::State& state) {
  const std::optional<PsfFont> font = defaultFont(state);
  if (!font) return;
  const TextRasterizer rasterizer(*font, 9);
  const CellGrid grid = busyScreen();
  const CursorView cursor{{12, 40}, CursorShape::underline};
  const Picture screens[2] = {rasterizer.picture(grid, cursor, {true, true}),
                              rasterizer.picture(grid, cursor, {false, true})};
  const char* name = lookNames[state.range(0)];
  const int width = static_cast<int>(state.range(1));
  const int height = static_cast<int>(state.range(2));
  LookRenderer renderer(lookNamed(name));
  // The tables of the size are made once, at the first frame, which is left out.
  renderer.render(screens[1], vgaPalette[4], std::chrono::milliseconds(0), width, height);
  // Every frame changes all of the screen: the blinking third and the cursor, with the border.
  std::int64_t frame = 0;
  for (auto _ : state) {
    const Picture& screen = screens[frame % 2];
    const Rgb border = vgaPalette[static_cast<std::size_t>(frame % 2 * 4)];
    renderer.render(screen, border, std::chrono::milliseconds(frame * 1000 / 70), width, height);
    benchmark::DoNotOptimize(renderer.output().pixels.data());
    ++frame;
  }
  state.SetLabel(std::string(name) + " " + std::to_string(width) + "x" + std::to_string(height));
}
BENCHMARK(lookFrame)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {720}, {540}})
    ->Args({0, 1440, 1080})->Args({1, 1440, 1080})->Args({2, 1440, 1080})->Args({3, 1440, 1080})->Args({4, 1440, 1080})
    ->Args({0, 1920, 1080})->Args({1, 1920, 1080})->Args({2, 1920, 1080})->Args({3, 1920, 1080})->Args({4, 1920, 1080})
    ->Unit(benchmark::kMillisecond);

// At rest: the cursor turning every 8 frames of 70 a second (and with it, in the second case, a
// blinking line at the top), each frame drawn as the window draws it, with the afterglow between the
// turns. The mean time per frame times 70 is the share of a core the looks take at rest.
void restFrame(benchmark::State& state) {
  const std::optional<PsfFont> font = defaultFont(state);
  if (!font) return;
  const TextRasterizer rasterizer(*font, 9);
  const bool blinkingLine = state.range(3) != 0;
  CellGrid grid = busyScreen();
  for (ScreenCell& cell : grid.cells()) cell.attribute &= 0x7F;
  if (blinkingLine) {
    for (int column = 20; column <= 60; ++column) grid.at(7, column).attribute = 0x8F;
  }
  const CursorView cursor{{24, 1}, CursorShape::underline};
  const Picture screens[2] = {rasterizer.picture(grid, cursor, {true, true}),
                              rasterizer.picture(grid, cursor, {false, false})};
  const char* name = lookNames[state.range(0)];
  const int width = static_cast<int>(state.range(1));
  const int height = static_cast<int>(state.range(2));
  LookRenderer renderer(lookNamed(name));
  renderer.render(screens[0], vgaPalette[4], std::chrono::milliseconds(0), width, height);
  std::int64_t frame = 0;
  for (auto _ : state) {
    ++frame;
    const int phase = static_cast<int>(frame / 8 % 2);
    // Only the rows of the cells that turned are compared, as the window tells the renderer.
    const ScreenRows turned = frame % 8 == 0 ? ScreenRows{} : ScreenRows{0, 0};
    renderer.render(screens[phase], vgaPalette[4], std::chrono::nanoseconds(frame * 1'000'000'000 / 70), width,
                    height, turned);
    benchmark::DoNotOptimize(renderer.output().pixels.data());
  }
  state.SetLabel(std::string(name) + " " + std::to_string(width) + "x" + std::to_string(height) +
                 (blinkingLine ? " line and cursor" : " cursor"));
}
BENCHMARK(restFrame)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {1920}, {1080}, {0, 1}})
    ->ArgsProduct({{2, 3}, {1366}, {768}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace orx

BENCHMARK_MAIN();
