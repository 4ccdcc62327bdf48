// Reads the input as a recording and checks what the footage relies on: it is read or refused with a
// RecordingError naming the file, never otherwise; a recording read has its events in time order,
// every time and tone finite, no frequency below 0.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "footage/Recording.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    const orx::Recording recording = orx::parseRecording(text, "take.cast");
    double last = 0.0;
    for (const orx::RecordedOutput& output : recording.output) {
      if (!std::isfinite(output.time) || output.time < last) std::abort();
      last = output.time;
    }
    last = 0.0;
    for (const orx::RecordedTone& tone : recording.tones) {
      if (!std::isfinite(tone.time) || tone.time < last || tone.frequency < 0 || !std::isfinite(tone.length)) {
        std::abort();
      }
      last = tone.time;
    }
    if (!std::isfinite(recording.duration())) std::abort();
  } catch (const orx::RecordingError& error) {
    if (std::string(error.what()).rfind("take.cast", 0) != 0) std::abort();
  }
  return 0;
}
