// How fast orxscr render makes footage at 1440x1080 and 24 frames a second, as a multiple of real
// time: the frames alone (replay and painting), the PNG sequence, and each video format, beside the
// ffmpeg program encoding the same raw frames by itself (the encoder is the floor).

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "console/CellGrid.hpp"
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

// Renders the recording into `output` (none: the frames alone); the seconds it took.
double renderInto(const Recording& recording, const PsfFont& font, const std::string& output) {
  const auto start = Clock::now();
  const auto frames = static_cast<std::int64_t>(seconds * rate.perSecond());
  FramePainter painter(font, 9, width, height);
  ScreenReplay replay(recording);
  std::unique_ptr<FootageOutput> footage;
  if (!output.empty()) {
    const FootageFormat format = *footageFormatOf(output);
    footage = openFootage(output, format, rate, width, height,
                          footageHasSound(format) ? toneTrack(recording.tones, 0, seconds) : std::vector<std::int16_t>{});
  }
  std::vector<std::uint8_t> bytes;
  for (std::int64_t frame = 0; frame < frames; ++frame) {
    replay.advanceTo(rate.timeOf(frame));
    const Picture& picture =
        painter.paint(replay.cells(), replay.cursor(), blinkPhasesOfFrame(frame, blinkCadenceAt(rate)), replay.border());
    if (footage) {
      footage->addFrame(picture, painter.repeated());
    } else if (!painter.repeated()) {
      bytes.clear();
      appendRgbBytes(picture, bytes);
    }
  }
  if (footage) footage->finish();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs ffmpeg to its end; whether it went well (its messages go to the standard error when not).
bool ranFfmpeg(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), {"ffmpeg", "-v", "error", "-nostdin", "-y"});
  const orx::testing::RunResult run = orx::testing::runToEnd(std::move(arguments), std::chrono::hours(1));
  if (run.exitStatus != 0) std::fprintf(stderr, "footage_bench: ffmpeg failed: %s%s\n", run.failure.c_str(), run.output.c_str());
  return run.exitStatus == 0;
}

// ffmpeg alone encoding the raw frames of the PNG sequence rendered before, fed from a file.
double encoderAlone(const std::filesystem::path& frames, const std::vector<std::string>& encoder,
                    const std::filesystem::path& out) {
  const std::string raw = (out.parent_path() / "raw.rgb").string();
  if (!ranFfmpeg({"-framerate", "24", "-i", (frames / "%05d.png").string(), "-f", "rawvideo", "-pix_fmt", "rgb24", raw})) {
    return -1;
  }
  const auto start = Clock::now();
  std::vector<std::string> encode{"-f", "rawvideo", "-pix_fmt", "rgb24", "-s", "1440x1080", "-framerate", "24", "-i", raw};
  encode.insert(encode.end(), encoder.begin(), encoder.end());
  encode.push_back(out.string());
  if (!ranFfmpeg(std::move(encode))) return -1;
  return std::chrono::duration<double>(Clock::now() - start).count();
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
  const auto report = [](const char* what, double taken) {
    if (taken < 0) {
      std::printf("%-44s failed\n", what);
    } else {
      std::printf("%-44s %6.2f s  %6.2f x real time\n", what, taken, seconds / taken);
    }
  };
  report("frames alone (replay, paint, RGB bytes)", renderInto(recording, font, ""));
  report("PNG sequence", renderInto(recording, font, (folder / "frames/").string()));
  struct Video {
    const char* file;
    std::vector<std::string> encoder;
  };
  for (const Video& video :
       {Video{"take.mkv", {"-c:v", "ffv1", "-level", "3", "-pix_fmt", "bgr0", "-threads", "0"}},
        Video{"take.mov", {"-c:v", "prores_ks", "-profile:v", "4444", "-pix_fmt", "yuv444p10le", "-threads", "0"}},
        Video{"take.mp4", {"-c:v", "libx264", "-crf", "16", "-pix_fmt", "yuv420p", "-threads", "0"}}}) {
    report((std::string("render to ") + video.file).c_str(), renderInto(recording, font, (folder / video.file).string()));
    report((std::string("  ffmpeg alone on the same frames, ") + video.file).c_str(),
           encoderAlone(folder / "frames", video.encoder, folder / (std::string("alone-") + video.file)));
  }
  std::filesystem::remove_all(folder);
  return 0;
}
