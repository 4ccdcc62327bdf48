// The window at work: the time from start to the first frame, the processor time at rest on a screen
// with a blinking cursor, the time from a key to the frame that shows it, the pace of the frames at
// a camera's 24 a second, and the peak memory. Each
// figure is taken at the window's first size and at three others: a whole multiple of the picture,
// and two that smooth it both ways; the processor at rest also for each look, with a blinking cursor
// and with a blinking line and cursor (`--rest`: those figures alone). With SDL_VIDEODRIVER set, under that driver alone; else once without
// a display (offscreen) and, when Xvfb is installed, once under an X server of the bench's own.

#include <SDL.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "console/window/PsfFont.hpp"
#include "console/window/SdlWindow.hpp"
#include "support/process/ChildProcess.hpp"

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr auto restTime = std::chrono::seconds(3);
constexpr const char* lookNames[] = {"vga", "crt", "green", "amber", "white"};
constexpr int keyRounds = 200;
// The X server's screen: a common desktop, on which the window first opens at 720 x 540.
constexpr const char* xScreen = "1920x1080x24";

double milliseconds(SteadyClock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

double processorSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double worst(const std::vector<double>& values) { return *std::max_element(values.begin(), values.end()); }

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

// The busy screen with a blinking line, as the special access and the alarm show one.
orx::CellGrid blinkingScreen() {
  orx::CellGrid grid = busyScreen();
  for (int column = 20; column <= 60; ++column) grid.at(7, column).attribute |= 0x80;
  return grid;
}

// The share of one core the window takes at rest, its afterglow settled, while only the cursor blinks.
double restShare() {
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const double restStart = processorSeconds();
  std::this_thread::sleep_for(restTime);
  return (processorSeconds() - restStart) / std::chrono::duration<double>(restTime).count();
}

// The processor at rest in a window of this size for each look, on a screen where only the cursor
// blinks and on one with a blinking line too.
void measureLooksAtRest(const orx::PsfFont& font, int width, int height, orx::WindowRenderer renderer) {
  for (const bool blinkingLine : {false, true}) {
    std::printf("window %d x %d at rest with a blinking %s (goal < 1 %% of one core):", width, height,
                blinkingLine ? "line and cursor" : "cursor");
    for (const char* look : lookNames) {
      orx::SdlWindow window({font, 9, false, orx::lookNamed(look), false, width, height, {}, nullptr, renderer});
      window.update(blinkingLine ? blinkingScreen() : busyScreen(), 4, {{24, 1}, orx::CursorShape::underline});
      window.presentedPicture();
      std::printf(" %s %.2f %%", look, restShare() * 100);
      std::fflush(stdout);
    }
    std::printf("\n");
  }
}

// The time to draw and read back a whole frame of each look (the screen changes everywhere each
// time), as the window measures it: with OpenGL, the time the card (here Mesa's on the processor)
// takes. The window presents each at the start of a frame of its rate: the time between two is the
// frame's, whatever the drawing takes, so the window's own measure is the figure.
void measureLookFrames(const orx::PsfFont& font, int width, int height, orx::WindowRenderer renderer) {
  constexpr int frames = 20;
  std::printf("window %d x %d, a whole frame drawn and read back:", width, height);
  for (const char* look : lookNames) {
    std::mutex mutex;
    std::vector<double> drawing;
    orx::SdlWindow window({font, 9, false, orx::lookNamed(look), false, width, height, {}, nullptr, renderer,
                           {70, 1}, [&](const orx::PresentedFrame& frame) {
                             const std::lock_guard lock(mutex);
                             drawing.push_back(std::chrono::duration<double, std::milli>(frame.drawing).count());
                           }});
    orx::CellGrid grids[2] = {busyScreen(), busyScreen()};
    for (orx::ScreenCell& cell : grids[1].cells()) cell.character = static_cast<std::uint8_t>(cell.character + 1);
    window.update(grids[0], 4, {});
    window.presentedPicture();
    {
      const std::lock_guard lock(mutex);
      drawing.clear();
    }
    for (int frame = 1; frame <= frames; ++frame) {
      window.update(grids[frame % 2], frame % 2 * 4, {});
      window.presentedPicture();
    }
    const std::lock_guard lock(mutex);
    std::printf(" %s %.1f ms", look, median(drawing));
    std::fflush(stdout);
  }
  std::printf("\n");
}

// One window of this size (0 x 0: the first size the window takes) from its opening to its closing.
void measureWindow(const orx::PsfFont& font, int width, int height) {
  const auto start = SteadyClock::now();
  orx::SdlWindow window({font, 9, false, {}, false, width, height, {}, nullptr, orx::WindowRenderer::software});
  orx::CellGrid grid = busyScreen();
  orx::CursorView cursor{{24, 1}, orx::CursorShape::underline};
  window.update(grid, 0, cursor);
  const orx::Picture first = window.presentedPicture();
  const auto firstFrame = SteadyClock::now();
  std::printf("window %d x %d\n", first.width, first.height);
  std::printf("  start to first frame: %.1f ms (goal < 150 ms)\n", milliseconds(firstFrame - start));

  // At rest: only the cursor blinks.
  std::printf("  processor at rest with a blinking cursor: %.2f %% of one core (goal < 1 %%)\n", restShare() * 100);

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
  std::printf("  key to presented frame (read back included): median %.2f ms, 99th %.2f ms, max %.2f ms "
              "(goal < 14.3 ms)\n",
              latencies[latencies.size() / 2], latencies[latencies.size() * 99 / 100], latencies.back());
}

// The frames at 24 a second: with a little noise, which changes every frame, the intervals between
// the frames presented and the frames missed; at rest on a blinking screen, where only the turns of
// the blinks are presented, how late after its frame's start each went up. Then the processor at
// rest on that screen at 24 and 70 frames a second.
void measurePacing(const orx::PsfFont& font) {
  const orx::FrameRate rate{24, 1};
  const orx::CursorView cursor{{24, 1}, orx::CursorShape::underline};
  for (const bool everyFrame : {true, false}) {
    orx::Look look;
    if (everyFrame) orx::setLookOption(look, "noise=0.05");
    std::mutex mutex;
    std::vector<orx::PresentedFrame> presented;
    orx::SdlWindow window({font, 9, false, look, false, 0, 0, {}, nullptr, orx::WindowRenderer::software, rate,
                           [&](const orx::PresentedFrame& frame) {
                             const std::lock_guard lock(mutex);
                             presented.push_back(frame);
                           }});
    window.update(blinkingScreen(), 1, cursor);
    window.presentedPicture();
    std::this_thread::sleep_for(std::chrono::seconds(4));
    std::vector<orx::PresentedFrame> frames;
    {
      const std::lock_guard lock(mutex);
      frames.assign(presented.begin() + 2, presented.end());  // from the screen on, settled
    }
    std::vector<double> intervals;
    std::vector<double> lateness;
    std::int64_t missed = 0;
    for (std::size_t k = 0; k < frames.size(); ++k) {
      lateness.push_back(std::chrono::duration<double, std::milli>(frames[k].sinceStart - rate.startOf(frames[k].index)).count());
      if (k == 0) continue;
      intervals.push_back(std::chrono::duration<double, std::milli>(frames[k].sinceStart - frames[k - 1].sinceStart).count());
      missed += frames[k].index - frames[k - 1].index - 1;
    }
    if (everyFrame) {
      std::printf("  24 frames a second, every frame changing: %zu frames, intervals median %.2f ms, worst %.2f ms, "
                  "shortest %.2f ms (goal 41.67 ms), %lld frames missed; late after the frame's start median "
                  "%.2f ms, worst %.2f ms\n",
                  frames.size(), median(intervals), worst(intervals), *std::min_element(intervals.begin(), intervals.end()),
                  static_cast<long long>(missed), median(lateness), worst(lateness));
    } else {
      std::printf("  24 frames a second at rest, the blinks' turns: %zu frames, late after the frame's start median "
                  "%.2f ms, worst %.2f ms\n",
                  frames.size(), median(lateness), worst(lateness));
    }
  }
  std::printf("  processor at rest with a blinking line and cursor (goal < 1 %% of one core):");
  for (const orx::FrameRate restRate : {orx::FrameRate{24, 1}, orx::FrameRate{70, 1}}) {
    orx::SdlWindow window({font, 9, false, {}, false, 0, 0, {}, nullptr, orx::WindowRenderer::software, restRate});
    window.update(blinkingScreen(), 1, cursor);
    window.presentedPicture();
    std::printf(" at %d %.2f %%", restRate.numerator, restShare() * 100);
    std::fflush(stdout);
  }
  std::printf("\n");
}

// Every figure under the video driver SDL_VIDEODRIVER names; with `restOnly`, the processor at rest
// for each look alone.
void measure(bool restOnly) {
  const orx::PsfFont font = orx::PsfFont::load(orx::defaultFontFile());
  std::printf("video driver %s\n", std::getenv("SDL_VIDEODRIVER"));
  if (restOnly) {
    for (const auto& [width, height] :
         {std::pair{720, 540}, std::pair{1000, 600}, std::pair{1366, 768}, std::pair{1920, 1080}}) {
      measureLooksAtRest(font, width, height, orx::WindowRenderer::software);
    }
    return;
  }
  for (const auto& [width, height] : {std::pair{0, 0}, std::pair{1440, 1080}, std::pair{1000, 600}}) {
    measureWindow(font, width, height);
  }
  std::printf("frame pacing in the window's first size\n");
  measurePacing(font);
  for (const auto& [width, height] :
       {std::pair{720, 540}, std::pair{1000, 600}, std::pair{1366, 768}, std::pair{1920, 1080}}) {
    measureLooksAtRest(font, width, height, orx::WindowRenderer::software);
  }
  // OpenGL needs the X server; Mesa's runs on the processor here, where only the time per frame
  // tells something (at rest it draws the whole picture at each blink).
  const bool x11 = std::string_view(std::getenv("SDL_VIDEODRIVER")) == "x11";
  for (const orx::WindowRenderer renderer : {orx::WindowRenderer::software, orx::WindowRenderer::gl}) {
    if (renderer == orx::WindowRenderer::gl && !x11) continue;
    std::printf("the looks drawn %s\n", renderer == orx::WindowRenderer::gl ? "by OpenGL" : "on the processor");
    for (const auto& [width, height] : {std::pair{720, 540}, std::pair{1440, 1080}, std::pair{1920, 1080}}) {
      try {
        measureLookFrames(font, width, height, renderer);
      } catch (const orx::WindowError& error) {
        std::printf(" no window: %s\n", error.what());
      }
    }
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak resident memory: %.1f MiB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
  std::fflush(stdout);
}

// measure() in a process of its own (this program again, with the driver set), which starts SDL
// afresh; whether it ended well.
bool measureInChild(const char* driver, const std::string& display, bool restOnly) {
  std::fflush(stdout);
  std::vector<std::string> variables{"SDL_VIDEODRIVER=" + std::string(driver)};
  if (!display.empty()) variables.push_back("DISPLAY=" + display);
  orx::testing::ChildProcess child({.arguments = restOnly ? std::vector<std::string>{"/proc/self/exe", "--rest"}
                                                          : std::vector<std::string>{"/proc/self/exe"},
                                    .variables = variables,
                                    .output = orx::testing::ProcessStream::inherited(),
                                    .errors = orx::testing::ProcessStream::inherited()});
  return child.exitStatusWithin(std::chrono::hours(1)) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool restOnly = argc > 1 && std::string_view(argv[1]) == "--rest";
  if (argc > 1 && !restOnly) {
    std::fprintf(stderr, "usage: window_bench [--rest]\n");
    return 2;
  }
  if (std::getenv("SDL_VIDEODRIVER") != nullptr) {
    measure(restOnly);
    return 0;
  }
  bool measured = measureInChild("offscreen", "", restOnly);
  const orx::testing::VirtualXServer server(xScreen);
  if (server.running()) {
    std::printf("\nunder Xvfb %s, screen %s\n", server.display().c_str(), xScreen);
    measured = measureInChild("x11", server.display(), restOnly) && measured;
  } else {
    std::printf("\nno X server (Xvfb) to measure under\n");
  }
  return measured ? 0 : 1;
}
