// orxscr render, the real binary: footage of a recording made by the recorder, decoded back with
// ffprobe and ffmpeg, frame by frame against the rasteriser's picture of the recorded cells, and the
// tones on its sound track.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <span>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "console/CellGrid.hpp"
#include "console/posix/SquareWave.hpp"
#include "console/terminal/AsciicastRecorder.hpp"
#include "console/window/Look.hpp"
#include "console/window/LookRenderer.hpp"
#include "console/window/PsfFont.hpp"
#include "console/window/TextRasterizer.hpp"
#include "PtySession.hpp"
#include "SubjectDataDirectory.hpp"
#include "support/Asciicast.hpp"
#include "support/Fakes.hpp"
#include "support/PngPictures.hpp"
#include "support/TempDirectory.hpp"
#include "support/process/ChildProcess.hpp"

namespace orx::testing {
namespace {

using namespace std::chrono_literals;

// 80 columns of 9 pixels and 25 rows of 16: at this size a frame is the rasteriser's picture pixel
// for pixel, with no scaling in between.
constexpr int nativeWidth = 720;
constexpr int nativeHeight = 400;

// The text runs to the right from `column` within one row, so it must fit in the columns left
// there. An attribute has the background in its high digit and the foreground in its low one, with
// the top bit for blinking: 0x9E is yellow on blue, blinking.
CellGrid filledGrid(std::uint8_t attribute, int row, int column, std::string_view text, std::uint8_t textAttribute) {
  CellGrid grid;
  grid.cells().fill({' ', attribute});
  for (const char byte : text) grid.at(row, column++) = {static_cast<std::uint8_t>(byte), textAttribute};
  return grid;
}

// The recording: a blue screen with a blinking line and the cursor from 0 s, a red one from 1 s,
// the alarm's 700 Hz tone at 1 s and 400 Hz at 1.5 s, each for half a second; it ends at 2 s.
struct Take {
  CellGrid blue = filledGrid(0x17, 10, 30, "STANDBY", 0x9E);
  CursorView blueCursor{{20, 35}, CursorShape::underline};
  CellGrid red = filledGrid(0x4E, 5, 23, "****** UNAUTHORIZED ACCESS ******", 0xCE);

  // Making a Take writes the file. The clock is a virtual one moved by hand, so the events carry
  // exact times and no real time has to pass.
  explicit Take(const std::filesystem::path& file) {
    blue.at(2, 34) = {'O', 0x1F};
    VirtualClock clock;
    RecordingDisplay shown;
    // orx::RecordingDisplay is the recorder whose file the tests render; the plain name above is
    // the fake display of orx::testing, which has the same name, so the qualification is needed.
    orx::RecordingDisplay recorder(shown, clock, AsciicastFile(file));
    // The second argument is the border colour, 1 for blue here and 4 for red below; frames wider
    // than the picture show it at their sides.
    recorder.update(blue, 1, blueCursor);
    clock.advance(1s);
    recorder.update(red, 4, {});
    recorder.recordTone(700, clock.now(), 500ms);
    clock.advance(500ms);
    recorder.recordTone(400, clock.now(), 500ms);
    // This step gives the last tone its full half second, so the recording ends at 2 s: 48 frames
    // at 24 a second, 50 at 25.
    clock.advance(500ms);
    recorder.finish();
  }
  // What frame `index` of a rate shows: its cells, and the blink phases counted in whole frames.
  Picture picture(std::int64_t index, double framesPerSecond, int glyphFrames, int cursorFrames,
                  const TextRasterizer& rasterizer) const {
    // Frame 24 at 24 a second falls on exactly 1.0 and is already red. `index` counts from the
    // start of the recording even when a part is rendered.
    const bool isRed = static_cast<double>(index) / framesPerSecond >= 1.0;
    // Integer division numbers the phases, and even ones are visible: with 5 glyph frames, frames
    // 20 to 24 are phase 4 and show the text, 25 to 29 are phase 5 and hide it.
    return rasterizer.picture(isRed ? red : blue, isRed ? CursorView{} : blueCursor,
                              {(index / glyphFrames) % 2 == 0, (index / cursorFrames) % 2 == 0});
  }
};

std::string readAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// orxscr render of `take` into `output` with `options`, words apart by spaces; "" when it went well.
std::string render(const std::filesystem::path& take, const std::filesystem::path& output, const std::string& options) {
  std::vector<std::string> arguments{ORXSCR_BINARY, "render", take.string(), output.string()};
  std::istringstream words(options);
  for (std::string word; words >> word;) arguments.push_back(word);
  const RunResult run = runToEnd(arguments);
  return run.exitStatus == 0 ? "" : "exit " + std::to_string(run.exitStatus) + ": " + run.output;
}

// ffprobe's value of an entry of the first video or audio stream ("v" or "a"), frames counted.
std::string probe(const std::filesystem::path& file, const std::string& stream, const std::string& entry) {
  // -count_frames makes ffprobe decode the stream, so nb_read_frames is a count of frames and not
  // a number from the file's header. The output format leaves the bare value, and a file without
  // such a stream gives "".
  std::string value = runToEnd({"ffprobe", "-v", "error", "-count_frames", "-select_streams", stream + ":0",
                                 "-show_entries", "stream=" + entry, "-of", "default=nw=1:nk=1", file.string()})
                          .output;
  while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.pop_back();
  return value;
}

class RenderEndToEnd : public ::testing::Test {
 protected:
  // Members are initialised in the order they are declared, and here each needs an earlier one:
  // the path needs the directory, the Take that writes the file needs the path, and the rasteriser
  // needs the font.
  TempDirectory directory;
  std::filesystem::path takeFile = directory.path() / "take.cast";
  Take take{takeFile};
  PsfFont font = PsfFont::load(defaultFontFile());
  TextRasterizer rasterizer{font, 9};
};

TEST_F(RenderEndToEnd, TheMkvHoldsEveryFrameExactlyAndTheTonesAtTheirTimes) {
  struct Rate {
    const char* fps;
    double perSecond;
    int glyphFrames;
    int cursorFrames;
  };
  // The blink phases are whole frames, so they differ by rate: text holds for 5 frames at 24
  // (about 0.21 s) and 6 at 25 (0.24 s), the cursor for 3 at both.
  for (const Rate rate : {Rate{"24", 24, 5, 3}, Rate{"25", 25, 6, 3}}) {
    SCOPED_TRACE(rate.fps);
    const auto video = directory.path() / (std::string("take") + rate.fps + ".mkv");
    ASSERT_EQ(render(takeFile, video, std::string("--size 720x400 --fps ") + rate.fps), "");
    EXPECT_EQ(probe(video, "v", "codec_name"), "ffv1");
    EXPECT_EQ(probe(video, "v", "width"), "720");
    EXPECT_EQ(probe(video, "v", "height"), "400");
    EXPECT_EQ(probe(video, "v", "r_frame_rate"), std::string(rate.fps) + "/1");
    const auto frameCount = static_cast<std::size_t>(2 * rate.perSecond);
    EXPECT_EQ(probe(video, "v", "nb_read_frames"), std::to_string(frameCount));
    EXPECT_EQ(probe(video, "a", "codec_name"), "flac");

    const auto frames = directory.path() / "frames.rgb";
    ASSERT_EQ(runToEnd({"ffmpeg", "-v", "error", "-y", "-i", video.string(), "-f", "rawvideo", "-pix_fmt", "rgb24",
                        frames.string()})
                  .exitStatus,
              0);
    const std::string bytes = readAll(frames);
    // Raw video has no headers: a frame is 720 x 400 x 3 = 864,000 bytes, and frame n starts at n
    // times that.
    constexpr std::size_t frameBytes = nativeWidth * nativeHeight * 3;
    ASSERT_EQ(bytes.size(), frameCount * frameBytes);
    for (std::size_t index = 0; index < frameCount; ++index) {
      const std::vector<std::uint32_t> wanted = take.picture(static_cast<std::int64_t>(index), rate.perSecond,
                                                             rate.glyphFrames, rate.cursorFrames, rasterizer).pixels;
      std::size_t differing = 0;
      for (std::size_t pixel = 0; pixel < wanted.size(); ++pixel) {
        const std::size_t at = index * frameBytes + pixel * 3;
        // char may be signed, so the bytes go through unsigned char; otherwise 0xAA could widen to
        // a negative number and spill into the other colours.
        const std::uint32_t shown = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) << 16 |
                                    static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
                                    static_cast<unsigned char>(bytes[at + 2]);
        if (shown != wanted[pixel]) ++differing;
      }
      EXPECT_EQ(differing, 0u) << "frame " << index;
    }

    const auto soundFile = directory.path() / "sound.pcm";
    // The rate asked for here has to equal speakerSampleRate, because `part` turns seconds into
    // sample positions with that constant.
    ASSERT_EQ(runToEnd({"ffmpeg", "-v", "error", "-y", "-i", video.string(), "-f", "s16le", "-ac", "1", "-ar", "48000",
                        soundFile.string()})
                  .exitStatus,
              0);
    const std::string sound = readAll(soundFile);
    std::vector<std::int16_t> samples(sound.size() / 2);
    std::memcpy(samples.data(), sound.data(), samples.size() * 2);
    // Fatal, because the spans cut below reach up to 1.95 s and a subspan past the end is
    // undefined.
    ASSERT_GE(samples.size(), 2u * speakerSampleRate);
    const auto part = [&samples](double from, double to) {
      return std::span<const std::int16_t>(samples).subspan(static_cast<std::size_t>(from * speakerSampleRate),
                                                             static_cast<std::size_t>((to - from) * speakerSampleRate));
    };
    // The windows stay 0.05 s inside the tones' edges. Their 0.4 s holds 280 periods of 700 Hz and
    // 160 of 400 Hz, whole numbers, which keeps one tone out of the measure of the other.
    EXPECT_GT(componentAmplitude(part(1.05, 1.45), 700), 3000);
    EXPECT_LT(componentAmplitude(part(1.05, 1.45), 400), 500);
    EXPECT_GT(componentAmplitude(part(1.55, 1.95), 400), 3000);
    EXPECT_LT(componentAmplitude(part(1.55, 1.95), 700), 500);
    // Silence before the alarm, and the tones' edges within a frame of their times.
    const auto loudest = [](std::span<const std::int16_t> span) {
      int most = 0;
      for (const std::int16_t sample : span) most = std::max(most, std::abs(static_cast<int>(sample)));
      return most;
    };
    EXPECT_LT(loudest(part(0.0, 1.0 - 1.0 / rate.perSecond)), 100);
    EXPECT_GT(loudest(part(1.0, 1.0 + 1.0 / rate.perSecond)), 3000);
  }
}

TEST_F(RenderEndToEnd, ARecordedAlarmHasItsTonesUnderItsFlashes) {
  SubjectDataDirectory data;
  data.write("ALARM.DAT", recordLine({"(303)555-0199", "DENVER, CO"}));
  {
    // Real tones (their own tempo), short pauses: the alarm screen stands 0.3 s, its last tone played.
    PtySession run({ORXTERM_BINARY, {"--pass-delay", "200", "--sound", "none", "--record", "take.cast"}, data.path(), {}});
    for (const auto& [prompt, keys] : std::vector<std::pair<std::string, std::string>>{
             {"ENTER YOUR ACCESS CODE:", "9\r"}, {"Enter Subjects last name:", "DOE\r"},
             {"Enter Subjects First Name and MI:", "J\r"}, {"Enter Subjects Social Security Number:", "1\r"},
             {"Do you require Personal History (Y/N)?", "Y"}, {"ENTER SPECIAL ACCESS CODE:", "8\r"}}) {
      ASSERT_TRUE(run.waitForText(prompt, 30s)) << prompt << "\n" << run.screenText();
      run.write(keys);
    }
    ASSERT_EQ(run.waitForExit(60s), 0);
  }
  const Cast cast = readCast(data.path() / "take.cast");
  std::vector<double> redTones;
  std::vector<double> blackTones;
  // The alarm's tones last three ticks, 99 periods (the dialling's 700 Hz ones are shorter).
  for (const CastEvent& tone : cast.tones) {
    // A tone's data is its frequency, a space and its length in seconds, so substr(4) steps over a
    // three-digit frequency and its space. The length sought is about 0.16993 s, and the margin of
    // 1e-5 leaves room for rounding in the written decimals.
    const bool flashLength = std::abs(std::stod(tone.data.substr(4)) - 99 * 2048.0 / 1193182) < 1e-5;
    if (flashLength && tone.data.rfind("700 ", 0) == 0) redTones.push_back(std::stod(tone.time));
    if (flashLength && tone.data.rfind("400 ", 0) == 0) blackTones.push_back(std::stod(tone.time));
  }
  // Fatal, because front() below needs an entry and the last loop uses one index for both lists.
  ASSERT_EQ(redTones.size(), 7u);
  ASSERT_EQ(blackTones.size(), 7u);

  const auto video = directory.path() / "alarm.mkv";
  ASSERT_EQ(render(data.path() / "take.cast", video,
                   "--size 720x400 --fps 25 --from " + std::to_string(redTones.front() - 1.0)),
            "");
  // Frames lie on a grid of 1/25 s counted from the recording's start, and the part begins with
  // the first one at or after --from: 3.21 s gives 80.25, rounded up to 81, which is 3.24 s.
  const double start = std::ceil((redTones.front() - 1.0) * 25) / 25;  // the first frame's time
  const auto soundFile = directory.path() / "alarm.pcm";
  const auto framesFile = directory.path() / "alarm.rgb";
  ASSERT_EQ(runToEnd({"ffmpeg", "-v", "error", "-y", "-i", video.string(), "-f", "s16le", "-ac", "1", "-ar", "48000",
                      soundFile.string(), "-f", "rawvideo", "-pix_fmt", "rgb24", framesFile.string()})
                .exitStatus,
            0);
  const std::string sound = readAll(soundFile);
  std::vector<std::int16_t> samples(sound.size() / 2);
  std::memcpy(samples.data(), sound.data(), samples.size() * 2);
  const std::string frames = readAll(framesFile);
  constexpr std::size_t frameBytes = nativeWidth * nativeHeight * 3;
  // Each tone sounds from its time (within a frame) while its colour fills the screen; under the last
  // one the alarm's red screen comes up (`red` none).
  const auto check = [&](double time, double frequency, std::optional<unsigned char> red) {
    // Measuring starts one frame, 0.04 s, into the tone and takes 4800 samples, 0.1 s, so it ends
    // 0.14 s in, before the tone of about 0.17 s is over.
    const auto from = static_cast<std::size_t>((time - start + 0.04) * speakerSampleRate);
    ASSERT_LT(from + 4800, samples.size());
    EXPECT_GT(componentAmplitude(std::span<const std::int16_t>(samples).subspan(from, 4800), frequency), 3000)
        << frequency << " Hz at " << time;
    // The nearest frame to the tone's start, plus one: a tone 1.01 s after `start` gives 25.25, so
    // 25, and frame 26 is looked at. A tone lasts about four frames, so that one lies inside it.
    const auto frame = static_cast<std::size_t>(std::floor((time - start) * 25 + 0.5)) + 1;
    ASSERT_LT((frame + 1) * frameBytes, frames.size() + 1);
    if (red) {
      // Half of a frame's bytes, 432,000, is pixel 144,000: the red byte of the first pixel in row
      // 200, counted from 0.
      EXPECT_EQ(static_cast<unsigned char>(frames[frame * frameBytes + frameBytes / 2]), *red) << "frame " << frame;
    }
  };
  for (std::size_t i = 0; i < redTones.size(); ++i) {
    check(redTones[i], 700, 0xAA);
    check(blackTones[i], 400, i + 1 < blackTones.size() ? std::optional<unsigned char>(0x00) : std::nullopt);
  }
}

// Frames 22 to 26 of 24 a second: from ceil(0.9 x 24), 0.2 s of them; 22 and 23 come before 1 s (the
// blue screen, border 1), 24 to 26 after (the red one, border 4).
TEST_F(RenderEndToEnd, APngSequenceOfAPartHoldsItsFramesExactlyAndAWideFrameStandsOnTheBorderColour) {
  for (const std::string size : {"720x400", "1920x1080"}) {
    const auto folder = directory.path() / size;
    ASSERT_EQ(render(takeFile, folder.string() + "/", "--size " + size + " --from 0.9 --to 1.1"), "");
    for (int file = 1; file <= 5; ++file) {
      char name[16];
      std::snprintf(name, sizeof name, "%05d.png", file);
      const Picture shown = readPngFile(folder / name);
      if (size == "720x400") {
        // File 1 is frame 22, hence 21 + file. The blink phases follow the recording's frame
        // numbers, so this part starts in the middle of one.
        EXPECT_EQ(shown.pixels, take.picture(21 + file, 24, 5, 3, rasterizer).pixels) << name;
        continue;
      }
      ASSERT_EQ(shown.pixels.size(), 1920u * 1080u) << name;
      const std::uint32_t border = file <= 2 ? 0x0000AAu : 0xAA0000u;
      EXPECT_EQ(shown.pixels[540 * 1920 + 10], border) << name;
      EXPECT_EQ(shown.pixels[540 * 1920 + 1910], border) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "00006.png"));
  }
}

// The looks as the window draws them: each frame is the window's LookRenderer, run over the frames in
// their order at their times (the afterglow goes on from frame to frame), with the seed's noise and
// flicker; the sharp look too, at a size where the picture is smoothed.
TEST_F(RenderEndToEnd, ALookIsTheWindowsPictureFrameByFrameAndItsSeedRepeats) {
  struct Case {
    std::string options;
    Look look;
    std::uint64_t seed;
  };
  // The expected looks are set up by hand to match their case's options. In the third case flicker
  // comes before --look crt on the command line and still has to hold, so a named look must not
  // undo an earlier option.
  Look noisyGreen = lookNamed("green");
  noisyGreen.noise = 0.5;
  noisyGreen.persistence = 300;
  Look flickeringCrt = lookNamed("crt");
  flickeringCrt.flicker = 1;
  flickeringCrt.mask = ShadowMask::slot;
  const std::vector<Case> cases = {
      {"", Look{}, 0},
      {"--look green --look-option noise=0.5 --seed 7 --look-option persistence=300", noisyGreen, 7},
      {"--look-option flicker=1 --look crt --look-option mask=slot", flickeringCrt, 0}};
  for (std::size_t index = 0; index < cases.size(); ++index) {
    const Case& c = cases[index];
    SCOPED_TRACE(c.options);
    const auto folder = directory.path() / ("look" + std::to_string(index));
    ASSERT_EQ(render(takeFile, folder.string() + "/", "--size 360x270 --from 0.9 --to 1.1 " + c.options), "");
    // One renderer serves the five frames in order, because the afterglow of a frame depends on
    // those before it; a new one per file would lose it.
    LookRenderer window(c.look, c.seed);
    for (int file = 1; file <= 5; ++file) {
      const std::int64_t frame = 21 + file;
      const bool isRed = frame >= 24;
      const Picture screen = take.picture(frame, 24, 5, 3, rasterizer);
      // The time is the frame's place in the recording, not in the part: frame 22 is at
      // 916,666,667 ns.
      window.render(screen, isRed ? Rgb{0xAA, 0, 0} : Rgb{0, 0, 0xAA},
                    Nanoseconds(std::llround(static_cast<double>(frame) / 24 * 1e9)), 360, 270);
      char name[16];
      std::snprintf(name, sizeof name, "%05d.png", file);
      // Compared with == inside EXPECT_TRUE, so a failure names the file and does not print 97,200
      // pixels.
      EXPECT_TRUE(readPngFile(folder / name).pixels == window.output().pixels) << name;
    }
  }
  // Another seed, other grain.
  const auto again = directory.path() / "seed8";
  ASSERT_EQ(render(takeFile, again.string() + "/",
                   "--size 360x270 --from 0.9 --to 1.1 --look green --look-option noise=0.5 --seed 8 "
                   "--look-option persistence=300"),
            "");
  EXPECT_FALSE(readPngFile(again / "00001.png").pixels ==
               readPngFile(directory.path() / "look1" / "00001.png").pixels);
}

TEST_F(RenderEndToEnd, EachFormatHasItsCodecsRateAndFrames) {
  struct Format {
    const char* file;
    const char* video;
    const char* audio;
  };
  // The ending of the output's name picks the format; here a plain .png name gives one animated
  // PNG, not a numbered sequence. The empty audio codec stands for a file with no sound stream.
  for (const Format format : {Format{"take.mov", "prores", "pcm_s16le"}, Format{"take.mp4", "h264", "aac"},
                              Format{"take.gif", "gif", ""}, Format{"take.png", "apng", ""}}) {
    SCOPED_TRACE(format.file);
    const auto output = directory.path() / format.file;
    ASSERT_EQ(render(takeFile, output, "--size 360x270 --fps 24"), "");
    EXPECT_EQ(probe(output, "v", "codec_name"), format.video);
    EXPECT_EQ(probe(output, "v", "width") + "x" + probe(output, "v", "height"), "360x270");
    EXPECT_EQ(probe(output, "v", "nb_read_frames"), "48");
    EXPECT_EQ(probe(output, "a", "codec_name"), format.audio);
  }
  EXPECT_EQ(probe(directory.path() / "take.mov", "v", "r_frame_rate"), "24/1");
}

TEST_F(RenderEndToEnd, WithoutFfmpegTheMessageNamesThePackageAndBadOptionsAreUsageErrors) {
  // With this PATH ffmpeg is not found, while orxscr itself still starts and ends with 1. The
  // usage errors below end with 2.
  const RunResult missing = runToEnd(
      {.arguments = {ORXSCR_BINARY, "render", takeFile.string(), (directory.path() / "take.mkv").string()},
       .variables = {"PATH=/nonexistent"}});
  EXPECT_EQ(missing.exitStatus, 1);
  EXPECT_NE(missing.output.find("Debian package ffmpeg"), std::string::npos) << missing.output;
  for (const std::string options : {"--fps 23", "--size 100", "--from 3", "--to x", "--frob 1", "--look pink",
                                    "--look-option glow=1", "--look-option bloom=2", "--seed -1", "--seed x"}) {
    EXPECT_EQ(render(takeFile, directory.path() / "x.mkv", options).substr(0, 6), "exit 2") << options;
  }
  EXPECT_EQ(render(directory.path() / "missing.cast", directory.path() / "x.mkv", "").substr(0, 6), "exit 1");
  // An output that cannot be written fails as a whole, however far the frames had gone.
  for (const std::string output : {"x.mkv", "%05d.png"}) {
    // The folder does not exist. For a numbered pattern the message has to name the first file,
    // 00001.png, and not the pattern.
    const std::string failed = render(takeFile, directory.path() / "missing" / output, "--size 360x270");
    EXPECT_EQ(failed.substr(0, 6), "exit 1") << output;
    EXPECT_NE(failed.find("missing/" + std::string(output == "x.mkv" ? "x.mkv" : "00001.png")), std::string::npos)
        << failed;
  }
}

}  // namespace
}  // namespace orx::testing
