// The window at work, without a display unless SDL_VIDEODRIVER names one: the time from start to the
// first frame, the processor time at rest on a screen with a blinking cursor, the time from a key to
// the frame that shows it, and the peak memory.

#include <SDL.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "console/window/PsfFont.hpp"
#include "console/window/SdlWindow.hpp"

namespace {

using SteadyClock = std::chrono::steady_clock;

double milliseconds(SteadyClock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

double processorSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

orx::CellGrid busyScreen() {
  orx::CellGrid grid;
  for (int row = 1; row <= orx::screenRows; ++row) {
    for (int column = 1; column <= orx::screenColumns; ++column) {
      grid.at(row, column) = {static_cast<std::uint8_t>('A' + (row + column) % 26),
                              static_cast<std::uint8_t>((row * 16 + column) & 0x7F)};
    }
  }
  return grid;
}

}  // namespace

int main() {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  constexpr auto restTime = std::chrono::seconds(5);
  constexpr int keyRounds = 200;

  const auto start = SteadyClock::now();
  const orx::PsfFont font = orx::PsfFont::load(orx::defaultFontFile());
  orx::SdlWindow window({font, 9, false, false, 0, 0, {}});
  orx::CellGrid grid = busyScreen();
  orx::CursorView cursor{{24, 1}, orx::CursorShape::underline};
  window.update(grid, 0, cursor);
  window.presentedPicture();
  const auto firstFrame = SteadyClock::now();
  std::printf("video driver %s\n", window.videoDriver().c_str());
  std::printf("start to first frame: %.1f ms (goal < 150 ms)\n", milliseconds(firstFrame - start));

  // At rest: only the cursor blinks.
  const double restStart = processorSeconds();
  std::this_thread::sleep_for(restTime);
  const double restShare = (processorSeconds() - restStart) / std::chrono::duration<double>(restTime).count();
  std::printf("processor at rest with a blinking cursor: %.2f %% of one core (goal < 1 %%)\n", restShare * 100);

  // A key typed: the window takes it, the flow echoes it and the window presents the change.
  std::vector<double> latencies;
  for (int round = 0; round < keyRounds; ++round) {
    SDL_Event typed{};
    typed.type = SDL_TEXTINPUT;
    typed.text.text[0] = static_cast<char>('a' + round % 26);
    const auto pressed = SteadyClock::now();
    SDL_PushEvent(&typed);
    const orx::Key key = window.waitKey();
    grid.at(24, 1 + round % 79) = {key.code, 0x07};
    cursor.position.column = 2 + round % 79;
    window.update(grid, 0, cursor);
    window.presentedPicture();
    latencies.push_back(milliseconds(SteadyClock::now() - pressed));
  }
  std::sort(latencies.begin(), latencies.end());
  std::printf("key to presented frame (read back included): median %.2f ms, 99th %.2f ms, max %.2f ms "
              "(goal < 14.3 ms)\n",
              latencies[latencies.size() / 2], latencies[latencies.size() * 99 / 100], latencies.back());

  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak resident memory: %.1f MiB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
  return 0;
}
