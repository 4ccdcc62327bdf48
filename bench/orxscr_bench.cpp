// orxscr make at work: the time it takes to turn a 1920x1080 PNG picture (a photograph-like gradient
// with shapes on it) into a title image, whole process from start to end, as a user runs it.

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "console/window/PngFile.hpp"
#include "support/process/ChildProcess.hpp"

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr int width = 1920;
constexpr int height = 1080;
// An odd count leaves a single middle value once sorted: with 15 runs the median is times[7].
constexpr int rounds = 15;

orx::Picture benchPicture() {
  orx::Picture picture{std::vector<std::uint32_t>(static_cast<std::size_t>(width * height)), width, height};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Integer division keeps the ramp within a byte: at x = 1919, 255 * 1919 / 1920 gives 254.
      auto red = static_cast<std::uint32_t>(255 * x / width);
      auto green = static_cast<std::uint32_t>(255 * y / height);
      // The sine swings blue between 1 and 255, so it never goes negative or spills into green
      // when the channels are packed below.
      auto blue = static_cast<std::uint32_t>(128 + 127 * std::sin(x * 0.01 + y * 0.02));
      const int dx = x - width / 2, dy = y - height / 2;
      if (dx * dx + dy * dy < 300 * 300) red = 255, green = 255, blue = 85;  // a disc
      // Tested after the disc, so the bar wins where they overlap, in rows 801 to 839.
      if (y > 800 && y < 900 && x > 200 && x < 1700) red = 170, green = 0, blue = 0;  // a bar
      picture.pixels[static_cast<std::size_t>(y * width + x)] = red << 16 | green << 8 | blue;
    }
  }
  return picture;
}

// Runs orxscr make once; the wall time, or a negative number when it failed.
double runMake(const std::filesystem::path& picture, const std::filesystem::path& image) {
  // Taken before the child is started, so the figure includes launching the process.
  const auto start = SteadyClock::now();
  orx::testing::ChildProcess make({.arguments = {ORXSCR_BINARY, "make", picture.string(), image.string()},
                                   .output = orx::testing::ProcessStream::inherited(),
                                   .errors = orx::testing::ProcessStream::inherited()});
  // A run still going after ten minutes yields an empty optional, which also differs from 0 and
  // counts as failed.
  if (make.exitStatusWithin(std::chrono::minutes(10)) != 0) return -1;
  return std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
}

// User plus system time of the children already waited for, summed over the runs; the caller
// divides by the number of rounds.
double childProcessorMilliseconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return 1e3 * static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

}  // namespace

int main() {
  std::string folderTemplate = (std::filesystem::temp_directory_path() / "orxscr-bench-XXXXXX").string();
  // mkdtemp replaces the X's in the string itself, so the folder's path is taken from it only
  // afterwards.
  if (mkdtemp(folderTemplate.data()) == nullptr) {
    std::perror("orxscr_bench: mkdtemp");
    return 1;
  }
  const std::filesystem::path folder = folderTemplate;
  const std::filesystem::path picture = folder / "picture.png";
  // Drawn and written once, before the timed runs, so this cost enters neither the wall nor the
  // child processor figures.
  orx::writePngFile(picture, benchPicture());
  const double megabytes = static_cast<double>(std::filesystem::file_size(picture)) / 1e6;
  std::vector<double> times;
  for (int round = 0; round < rounds; ++round) {
    const double time = runMake(picture, folder / "USR.SCR");
    if (time < 0) {
      std::fprintf(stderr, "orxscr_bench: orxscr make failed\n");
      std::filesystem::remove_all(folder);
      return 1;
    }
    times.push_back(time);
  }
  std::filesystem::remove_all(folder);
  // The median, fastest and slowest figures are read by position, which needs ascending order.
  std::sort(times.begin(), times.end());
  std::printf("orxscr make, %dx%d PNG (%.1f MB file): median %.1f ms, fastest %.1f ms, slowest %.1f ms of %d runs; "
              "processor %.1f ms a run\n",
              width, height, megabytes, times[times.size() / 2], times.front(), times.back(), rounds,
              childProcessorMilliseconds() / rounds);
  return 0;
}
