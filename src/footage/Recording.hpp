#pragma once

// A recording of orxterm's --record read back for footage: the terminal output of each frame and the
// speaker's tones, with their times.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace orx {

struct RecordedOutput {
  double time = 0.0;  // seconds since the start
  std::string bytes;
};

// From `time` the speaker sounds `frequency` hertz (0: silence) for `length` seconds at the most, a
// later tone cutting it short.
struct RecordedTone {
  double time = 0.0;
  int frequency = 0;
  double length = 0.0;
};

// From `time` the border (around the picture, where the frame is wider or taller than 4:3) is in
// this colour.
struct RecordedBorder {
  double time = 0.0;
  int colour = 0;
};

struct Recording {
  int columns = 0;
  int rows = 0;
  std::vector<RecordedOutput> output;  // in time order
  std::vector<RecordedTone> tones;     // in time order; none in a recording made without them
  std::vector<RecordedBorder> borders;  // in time order; none in a recording made without them
  double duration() const;             // the time of the last event
};

// What is wrong with a recording, naming the file and the line.
class RecordingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads an asciicast v2 file: its header and its events, "o", "tone" and "border"; events of other types are
// passed over, as players do. Throws RecordingError.
Recording readRecording(const std::filesystem::path& file);
// The same from the file's text; `name` is the file named in errors.
Recording parseRecording(const std::string& text, const std::string& name);

}  // namespace orx
