// How fast orxscr render makes footage at 1440x1080 and 24 frames a second, as a multiple of real
// time: the frames alone (replay and painting), the PNG sequence, and each video format, beside the
// ffmpeg program encoding the same raw frames by itself (the encoder is the floor).

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "console/CellGrid.hpp"
#include "console/window/Look.hpp"
#include "console/window/PsfFont.hpp"
#include "footage/FootageFrames.hpp"
#include "footage/FootageOutput.hpp"
#include "footage/Recording.hpp"
#include "footage/ScreenReplay.hpp"
#include "footage/ToneTrack.hpp"
#include "support/process/ChildProcess.hpp"

namespace {

using namespace orx;
using Clock = std::chrono::steady_clock;

constexpr FrameRate rate{24, 1};
constexpr int width = 1440;
constexpr int height = 1080;
constexpr double seconds = 10.0;

// Ten seconds of a text screen that changes four times a second, with a blinking line and a tone a
// second.
Recording benchRecording() {
  std::string text = "{\"version\": 2, \"width\": 80, \"height\": 25}\n";
  char line[160];
  for (int step = 0; step < 40; ++step) {
    std::snprintf(line, sizeof line,
                  "[%.2f, \"o\", \"\\u001b[%d;1H\\u001b[38;2;255;255;85;48;2;0;0;170mRECORD %03d\\u001b[5mSTANDBY\\u001b[25m\"]\n",
                  step * 0.25, step % 24 + 1, step);
    text += line;
    if (step % 4 == 0) {
      std::snprintf(line, sizeof line, "[%.2f, \"tone\", \"700 0.5\"]\n", step * 0.25);
      text += line;
    }
  }
  std::snprintf(line, sizeof line, "[%.2f, \"o\", \"\"]\n", seconds);
  return parseRecording(text + line, "bench");
}

// Renders the recording into `output` (none: the frames alone) with the look; the seconds it took.
double renderInto(const Recording& recording, const PsfFont& font, const std::string& output,
                  const Look& look = Look{}) {
  const auto start = Clock::now();
  const auto frames = static_cast<std::int64_t>(seconds * rate.perSecond());
  FramePainter painter(font, 9, width, height, look);
  ScreenReplay replay(recording);
  std::unique_ptr<FootageOutput> footage;
  if (!output.empty()) {
    const FootageFormat format = *footageFormatOf(output);
    footage = openFootage(output, format, rate, width, height,
                          footageHasSound(format) ? toneTrack(recording.tones, 0, seconds) : std::vector<std::int16_t>{});
  }
  for (std::int64_t frame = 0; frame < frames; ++frame) {
    replay.advanceTo(rate.timeOf(frame));
    const Picture& picture = painter.paint(replay.cells(), replay.cursor(), blinkPhasesOfFrame(frame, blinkCadenceAt(rate)),
                                           replay.border(), Nanoseconds(std::llround(rate.timeOf(frame) * 1e9)));
    if (footage) footage->addFrame(picture, painter.repeated());
  }
  if (footage) footage->finish();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs ffmpeg to its end with these words after its quiet ones; whether it went well (its messages
// go to the standard error when not).
bool ranFfmpeg(std::vector<std::string> words) {
  words.insert(words.begin(), {"ffmpeg", "-v", "error", "-nostdin", "-y"});
  const orx::testing::RunResult run = orx::testing::runToEnd(std::move(words), std::chrono::hours(1));
  if (run.exitStatus != 0) {
    std::fprintf(stderr, "footage_bench: ffmpeg failed: %s%s\n", run.failure.c_str(), run.output.c_str());
  }
  return run.exitStatus == 0;
}

// The raw frames of the PNG sequence rendered before, as the render feeds them to ffmpeg.
bool rawFrames(const std::filesystem::path& frames, const std::filesystem::path& raw) {
  // The first words name the raw frames' form: -f rawvideo -pix_fmt LAYOUT.
  const std::vector<std::string> form = footageFrameArguments(width, height, rate);
  std::vector<std::string> words{"-framerate", "24", "-i", (frames / "%05d.png").string()};
  words.insert(words.end(), form.begin(), form.begin() + 4);
  words.push_back(raw.string());
  return ranFfmpeg(std::move(words));
}

// ffmpeg alone encoding the raw frames, fed from a file, with the render's own words for the format.
double encoderAlone(const std::filesystem::path& raw, FootageFormat format, const std::filesystem::path& out) {
  std::vector<std::string> words = footageFrameArguments(width, height, rate);
  words.insert(words.end(), {"-i", raw.string()});
  if (format == FootageFormat::pngSequence) {
    words.insert(words.end(), {"-f", "image2", "-c:v", "png"});
  } else {
    const std::vector<std::string> encoder = footageEncoderArguments(format);
    words.insert(words.end(), encoder.begin(), encoder.end());
  }
  words.insert(words.end(), {"-threads", "0", out.string()});
  const auto start = Clock::now();
  if (!ranFfmpeg(std::move(words))) return -1;
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Keeps this process and the ffmpeg programs it starts to the first `cores` processors.
bool useCores(int cores) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int core = 0; core < cores; ++core) CPU_SET(core, &set);
  return sched_setaffinity(0, sizeof set, &set) == 0;
}

}  // namespace

int main() {
  if (!std::filesystem::exists(defaultFontFile())) {
    std::printf("footage_bench: the default font is missing (package console-data)\n");
    return 0;
  }
  const PsfFont font = PsfFont::load(defaultFontFile());
  const Recording recording = benchRecording();
  std::string pattern = (std::filesystem::temp_directory_path() / "orx-footage-bench-XXXXXX").string();
  const std::filesystem::path folder = mkdtemp(pattern.data());
  std::printf("Footage of %.0f s at 1440x1080, 24 frames a second (x real time: higher is faster)\n", seconds);
  const auto report = [](const std::string& what, double taken) {
    if (taken < 0) {
      std::printf("%-52s failed\n", what.c_str());
    } else {
      std::printf("%-52s %6.2f s  %6.2f x real time\n", what.c_str(), taken, seconds / taken);
    }
  };
  for (const char* look : {"vga", "crt", "amber"}) {
    report(std::string("frames alone (replay, paint), look ") + look,
           renderInto(recording, font, "", lookNamed(look)));
  }
  const auto compare = [&](const std::string& file, double render, double alone) {
    report("render to " + file, render);
    report("  ffmpeg alone on the same frames", alone);
    if (render > 0 && alone > 0) std::printf("  the render takes %+.0f %% of the encoder's time\n", 100 * (render / alone - 1));
  };
  // The machine may be busy with other work: each figure is the better of two runs.
  const auto better = [](const auto& run) {
    const double first = run();
    const double second = run();
    return first < 0 || second < 0 ? -1.0 : std::min(first, second);
  };
  const double sequence = better([&] { return renderInto(recording, font, (folder / "frames/").string()); });
  const auto raw = folder / "frames.raw";
  if (!rawFrames(folder / "frames", raw)) {
    std::printf("footage_bench: ffmpeg could not read the frames back\n");
    return 1;
  }
  std::filesystem::create_directory(folder / "alone");
  compare("a PNG sequence", sequence,
          better([&] { return encoderAlone(raw, FootageFormat::pngSequence, folder / "alone" / "%05d.png"); }));
  for (const char* file : {"take.mkv", "take.mov", "take.mp4", "take.png", "take.gif"}) {
    const FootageFormat format = *footageFormatOf(file);
    compare(file, better([&] { return renderInto(recording, font, (folder / file).string()); }),
            better([&] { return encoderAlone(raw, format, folder / (std::string("alone-") + file)); }));
  }
  if (useCores(4)) {
    std::printf("On 4 cores:\n");
    compare("take.mkv", better([&] { return renderInto(recording, font, (folder / "take.mkv").string()); }),
            better([&] { return encoderAlone(raw, FootageFormat::mkv, folder / "alone-take.mkv"); }));
  }
  std::filesystem::remove_all(folder);
  return 0;
}
