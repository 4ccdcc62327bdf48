#pragma once

// Where footage goes: a PNG sequence written here, or a video or animated picture encoded by the
// ffmpeg program, fed raw frames and samples on pipes.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/window/Picture.hpp"
#include "footage/FootageFrames.hpp"

namespace orx {

enum class FootageFormat { pngSequence, animatedPng, gif, mkv, mov, mp4 };

// The format an output names: a folder (an existing one, or a name ending in '/') or a pattern with
// %05d gives a PNG sequence; .png an animated PNG; .gif, .mkv, .mov and .mp4 those. None otherwise.
std::optional<FootageFormat> footageFormatOf(const std::string& output);
// Whether the format carries the sound.
bool footageHasSound(FootageFormat format);

// The ffmpeg program's words for the raw frames it is fed (FramePainter's pixels as they are) and for
// encoding each format: the video, and the sound where the format has it.
std::vector<std::string> footageFrameArguments(int width, int height, FrameRate rate);
std::vector<std::string> footageEncoderArguments(FootageFormat format);

class FootageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class FootageOutput {
 public:
  virtual ~FootageOutput() = default;
  // Adds a frame; `repeatsLast` when it is the same picture as the last one (encoded once). Throws
  // FootageError when the frame cannot be written.
  virtual void addFrame(const Picture& frame, bool repeatsLast) = 0;
  // Ends the footage. Throws FootageError when it could not be written.
  virtual void finish() = 0;
};

// Opens the output, with the sound of the whole footage (mono, at the speaker's sample rate; left
// out by the formats without sound). Throws FootageError when it cannot: a folder that cannot be
// made, or no ffmpeg program (the message names the Debian package).
std::unique_ptr<FootageOutput> openFootage(const std::string& output, FootageFormat format, FrameRate rate,
                                           int width, int height, std::vector<std::int16_t> sound);

}  // namespace orx
