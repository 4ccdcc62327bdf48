/*
 * Renders a terminal recording to footage. The command line is parsed into one options value, with
 * each option checked as it is met, so mistakes end the command before the recording is read. The
 * recording, font, look and painter are then made, and the sound track is computed whole and
 * handed to the output when that is opened. After that a loop over frame numbers moves the replay
 * to each frame's time, paints its state and adds the picture to the output. Frame numbers are the
 * common clock: picture times, blink phases and the sound's ends all derive from them.
 */
#include "RenderCommand.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Reporting.hpp"
#include "console/window/Look.hpp"
#include "console/window/PsfFont.hpp"
#include "footage/FootageFrames.hpp"
#include "footage/FootageOutput.hpp"
#include "footage/Recording.hpp"
#include "footage/ScreenReplay.hpp"
#include "footage/ToneTrack.hpp"

namespace orx::orxscr {
namespace {

// The defaults and limits told here are written a second time in RenderOptions and parseOptions,
// so a change to one needs the same change in the other.
constexpr std::string_view renderHelp =
    "usage: orxscr render TAKE.cast OUT [--fps RATE] [--size WxH] [--from S] [--to S]\n"
    "                     [--look NAME] [--look-option NAME=VALUE]... [--seed N]\n"
    "                     [--font FILE] [--cell-width 8|9]\n"
    "\n"
    "Renders a recording of orxterm --record as the window shows it, frame by frame, with the\n"
    "speaker's tones on the sound track. OUT by its form: a folder (or a name ending in /) or a\n"
    "pattern with %05d gives a PNG sequence; .png an animated PNG; .gif a GIF; .mkv FFV1 video with\n"
    "FLAC sound (lossless); .mov ProRes 4444 with PCM sound; .mp4 H.264 with AAC. The videos and\n"
    "animated pictures are encoded by the ffmpeg program (Debian package ffmpeg).\n"
    "\n"
    "  --fps RATE        70, 60, 50, 48, 30, 29.97, 25, 24 or 23.976 frames a second (default 24)\n"
    "  --size WxH        the frame size (default 1440x1080; 720x400 gives the native pixels)\n"
    "  --from S, --to S  the part of the recording, in seconds (default all of it)\n"
    "  --look vga|crt|green|amber|white\n"
    "                    the window's look: the sharp VGA picture (default), a colour monitor,\n"
    "                    or a green, amber or white monochrome one; with another look than vga,\n"
    "                    720x400 is drawn as a window of that size (the 4:3 picture on its border)\n"
    "  --look-option NAME=VALUE\n"
    "                    change one effect of the look (repeatable): scanlines, bloom, curvature,\n"
    "                    vignette, noise, flicker (0-1), persistence (ms), brightness, contrast\n"
    "                    (0-2), mask=none|aperture|slot|shadow\n"
    "  --seed N          the look's noise and flicker, the same in every render for the same N\n"
    "                    (default 0)\n"
    "  --font FILE       the PSF font (default the VGA font of console-data)\n"
    "  --cell-width 8|9  the cell width in pixels (default 9)\n";

// What the command line asks for, holding the defaults until an option replaces them. An empty
// from, to or font means the recording's start, its end or the default font file, which are
// settled later in renderCommand.
struct RenderOptions {
  std::string take;
  std::string output;
  orx::FrameRate rate{24, 1};
  int width = 1440;
  int height = 1080;
  std::optional<double> from;
  std::optional<double> to;
  std::optional<std::string> font;
  int cellWidth = 9;
  std::string lookName = "vga";
  std::vector<std::string> lookOptions;  // over the named look, in their order
  std::uint64_t seed = 0;
};

int usage(const std::string& problem) {
  std::fprintf(stderr, "orxscr render: %s (orxscr render --help shows the options)\n", problem.c_str());
  return exitUsage;
}

// Reads a finite number of 0 or more. stod stops at the first character it cannot use, so the
// count it reports must equal the text's length: "2.5s" uses 3 of 4 characters and is refused.
// stod also accepts "inf" and "nan", which the finite test turns away, and it throws on text
// without a number or out of range.
std::optional<double> secondsIn(std::string_view text) {
  try {
    std::size_t used = 0;
    const double value = std::stod(std::string(text), &used);
    if (used != text.size() || !std::isfinite(value) || value < 0) return std::nullopt;
    return value;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The options, or the exit status of a usage error (0 after --help).
std::variant<RenderOptions, int> parseOptions(std::span<const std::string_view> arguments) {
  RenderOptions options;
  std::vector<std::string_view> files;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view word = arguments[i];
    // Acts as soon as it is reached, so a mistake in an earlier option is reported instead of the
    // help.
    if (word == "--help" || word == "-h") {
      std::fwrite(renderHelp.data(), 1, renderHelp.size(), stdout);
      return 0;
    }
    // Only words with two dashes count as options here; a word with a single dash, other than -h,
    // is taken as a file name.
    if (!word.starts_with("--")) {
      files.push_back(word);
      continue;
    }
    if (i + 1 >= arguments.size()) return usage(std::string(word) + " needs a value");
    const std::string_view value = arguments[++i];
    if (word == "--fps") {
      const auto rate = orx::frameRateNamed(value);
      if (!rate) return usage("--fps takes " + std::string(orx::frameRateNames));
      options.rate = *rate;
    } else if (word == "--size") {
      int width = 0;
      int height = 0;
      char end = 0;
      // The trailing %c catches leftover text: 1440x1080 converts two items, but 1440x1080p
      // converts three and is refused. Both sides must also be even, so 1441x1080 fails although
      // it is within the limits.
      if (std::sscanf(std::string(value).c_str(), "%dx%d%c", &width, &height, &end) != 2 || width < 16 ||
          height < 16 || width > 7680 || height > 4320 || width % 2 != 0 || height % 2 != 0) {
        return usage("--size takes WIDTHxHEIGHT, even numbers from 16x16 to 7680x4320");
      }
      options.width = width;
      options.height = height;
    } else if (word == "--from" || word == "--to") {
      const auto seconds = secondsIn(value);
      if (!seconds) return usage(std::string(word) + " takes seconds, a number of 0 or more");
      (word == "--from" ? options.from : options.to) = *seconds;
    } else if (word == "--look") {
      // Called only for its exception, so that a bad name is reported as a usage error. The name
      // is what is kept, since the look itself is built in renderCommand together with all its
      // options.
      try {
        orx::lookNamed(value);
      } catch (const std::invalid_argument& expected) {
        return usage("--look takes " + std::string(expected.what()));
      }
      options.lookName = value;
    } else if (word == "--look-option") {
      try {
        // Tried on a throwaway look to check the name and value now. The text is stored and
        // applied later over the named look, which may come after it on the command line.
        orx::Look look;
        orx::setLookOption(look, value);
      } catch (const std::invalid_argument& expected) {
        return usage("--look-option takes " + std::string(expected.what()));
      }
      options.lookOptions.emplace_back(value);
    } else if (word == "--seed") {
      std::uint64_t seed = 0;
      // An unsigned from_chars accepts no minus sign, so -1 is refused, as are 12a and a number
      // beyond 64 bits.
      const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seed);
      if (value.empty() || error != std::errc() || end != value.data() + value.size()) {
        return usage("--seed takes a whole number of 0 or more");
      }
      options.seed = seed;
    } else if (word == "--font") {
      options.font = std::string(value);
    } else if (word == "--cell-width") {
      if (value != "8" && value != "9") return usage("--cell-width takes 8 or 9");
      options.cellWidth = value == "8" ? 8 : 9;
    } else {
      return usage("unknown option " + std::string(word));
    }
  }
  if (files.size() != 2) return usage("render takes a recording and an output");
  options.take = files[0];
  options.output = files[1];
  return options;
}

}  // namespace

int renderCommand(std::span<const std::string_view> arguments) {
  auto parsed = parseOptions(arguments);
  // Holding an int means the parser has already printed its message or the help, so only the
  // status is passed on.
  if (const int* status = std::get_if<int>(&parsed)) return *status;
  const RenderOptions& options = std::get<RenderOptions>(parsed);
  // Settled from the output's name alone, before the recording is read, so an unusable name costs
  // no work.
  const std::optional<orx::FootageFormat> format = orx::footageFormatOf(options.output);
  if (!format) return usage("the output must be a folder, a pattern with %05d, or end in .png .gif .mkv .mov .mp4");
  try {
    const orx::Recording recording = orx::readRecording(options.take);
    const double from = options.from.value_or(0.0);
    const double to = options.to.value_or(recording.duration());
    // This also refuses a --from at or past the recording's end when --to is left out, and a
    // recording whose duration is zero.
    if (to <= from) return usage("--to must come after --from, within the recording");
    const double perSecond = options.rate.perSecond();
    // Frames are counted from the recording's start, so that the blink keeps its phase whatever --from.
    const auto firstFrame = static_cast<std::int64_t>(std::ceil(from * perSecond - 1e-9));
    // At least one frame is drawn, however short the part. From 1 to 2.5 seconds at 24 frames a
    // second, the first frame is 24 and the count 36, so frames 24 to 59 are drawn; 0.01 seconds
    // would round to 0 frames and becomes 1. The 1e-9 taken off above keeps a product that
    // rounding left a hair over a whole number from skipping that frame.
    const std::int64_t frameCount = std::max<std::int64_t>(1, std::llround((to - from) * perSecond));
    const orx::PsfFont font = orx::PsfFont::load(options.font ? std::filesystem::path(*options.font)
                                                             : orx::defaultFontFile());
    const orx::Look look = orx::lookNamed(options.lookName, options.lookOptions);
    orx::FramePainter painter(font, options.cellWidth, options.width, options.height, look, options.seed);
    // Stays empty for a format without sound.
    std::vector<std::int16_t> sound;
    if (orx::footageHasSound(*format)) {
      // Cut at frame boundaries rather than at --from and --to themselves, so that sound and
      // picture begin together and last equally long.
      sound = orx::toneTrack(recording.tones, options.rate.timeOf(firstFrame),
                             options.rate.timeOf(firstFrame + frameCount));
    }
    const auto output =
        orx::openFootage(options.output, *format, options.rate, options.width, options.height, std::move(sound));
    orx::ScreenReplay replay(recording);
    const orx::BlinkCadence cadence = orx::blinkCadenceAt(options.rate);
    for (std::int64_t frame = firstFrame; frame < firstFrame + frameCount; ++frame) {
      const double time = options.rate.timeOf(frame);
      // The replay must be moved before its cells, cursor and border are read, and the times only
      // rise. The first call covers everything recorded before --from, so the opening frame shows
      // the screen as it stood by then.
      replay.advanceTo(time);
      const orx::Picture& picture =
          painter.paint(replay.cells(), replay.cursor(), orx::blinkPhasesOfFrame(frame, cadence), replay.border(),
                        orx::Nanoseconds(std::llround(time * 1e9)));
      output->addFrame(picture, painter.repeated());
    }
    // Reached only after every frame was added, and still inside the try block, so a failure while
    // completing the output is reported like the others.
    output->finish();
  } catch (const orx::FontError& error) {
    // The package hint is given only for the default font; a font named with --font is the user's
    // own choice.
    std::fprintf(stderr, "orxscr render: %s%s\n", error.what(),
                 options.font ? "" : " (the package console-data installs the default font)");
    return exitBadInput;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "orxscr render: %s\n", error.what());
    return exitBadInput;
  }
  return 0;
}

}  // namespace orx::orxscr
