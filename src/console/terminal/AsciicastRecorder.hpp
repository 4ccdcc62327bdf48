#pragma once

// A recording of the run as an asciicast v2 file (`asciinema play FILE.cast`): what the terminal back
// end would have written to an 80x25 terminal, frame by frame, with the console's times; and, as
// events of types of their own that players of asciicast files pass over, the speaker's tones
// ("tone") and the border colour ("border"), which the terminal does not show.

#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

#include "console/CellGrid.hpp"
#include "console/Platform.hpp"
#include "console/terminal/TerminalRenderer.hpp"

namespace orx {

// Appends `bytes` to `out` as a JSON string, quotes included: '"' and '\' escaped, control bytes
// (0x00-0x1F, 0x7F) as \u00XX, valid UTF-8 kept as it is, and every other byte (one that is not part
// of a valid UTF-8 sequence, which JSON cannot hold) as \ufffd.
void appendJsonString(std::string_view bytes, std::string& out);

// An asciicast v2 file of an 80x25 terminal, written as it goes: the header when it is created, then
// each event in one write(2) of its whole line, so that a run cut short by a signal or a crash
// leaves a file that plays up to its last event.
class AsciicastFile {
 public:
  // Creates the file (replacing one of that name) and writes the header, stamped with the current
  // time. Throws std::system_error "cannot create FILE" when the file cannot be created.
  explicit AsciicastFile(std::filesystem::path path);
  AsciicastFile(AsciicastFile&& other) noexcept;
  AsciicastFile& operator=(AsciicastFile&&) = delete;
  ~AsciicastFile();

  // Appends an output event `elapsed` after the start of the recording. A write that fails is kept
  // for close() to report, and ends the writing: a file with a gap would play wrong.
  void writeOutput(Nanoseconds elapsed, std::string_view bytes);
  // Appends a tone event: from `elapsed` on the speaker sounds `frequency` hertz (0: silence) for
  // `length` at the most, a later tone event cutting it short. Its data is "FREQUENCY LENGTH", the
  // length in seconds.
  void writeTone(Nanoseconds elapsed, int frequency, Nanoseconds length);
  // Appends a border event: from `elapsed` on the border is in colour `border` (0-15). Its data is the
  // colour number.
  void writeBorder(Nanoseconds elapsed, int border);
  // Closes the file. Throws std::system_error "cannot write FILE" with the errno of the first write
  // (or of the close) that failed. Later calls do nothing.
  void close();
  const std::filesystem::path& path() const { return path_; }

 private:
  void writeLine(std::string_view line);

  std::filesystem::path path_;
  int fd_ = -1;
  int failure_ = 0;  // the errno of the first failed write
  std::string line_;
};

// A Display that shows every frame on another display and records it in an asciicast file, as the
// terminal back end would draw it on an 80x25 terminal with 24-bit colours and terminal blink. The
// first event takes the terminal over, an unchanged frame records nothing, the bell records BEL,
// and finish() records the give-back. Times are those of `clock` since the construction. The tones come
// from the tone player's thread (recordTone), the frames from the flow's.
class RecordingDisplay : public Display {
 public:
  RecordingDisplay(Display& shown, Clock& clock, AsciicastFile file);
  // Finishes the recording when finish() has not, without reporting a failed write.
  ~RecordingDisplay() override;
  RecordingDisplay(const RecordingDisplay&) = delete;
  RecordingDisplay& operator=(const RecordingDisplay&) = delete;

  void update(const CellGrid& grid, int border, CursorView cursor) override;
  void bell() override;
  // Records a change of the speaker at `start`, a time of the clock (see ThreadedTonePlayer's
  // SpeakerListener). Events keep their order in the file: one that comes late is dated as the last.
  void recordTone(int frequency, Nanoseconds start, Nanoseconds length);

  // Records the give-back (colours reset, autowrap on, the cursor shown at the console's cursor) and
  // closes the file. Throws std::system_error naming the file when a write failed during the
  // recording. Later calls do nothing.
  void finish();

 private:
  void record(std::string_view bytes);
  Nanoseconds eventTime(Nanoseconds at);

  Display& shown_;
  Clock& clock_;
  Nanoseconds start_;
  std::mutex fileMutex_;  // the file, finished_ and lastEvent_, shared with the tone player's thread
  AsciicastFile file_;
  Nanoseconds lastEvent_{0};
  TerminalRenderer renderer_{RenderStyle{.trueColor = true, .softBlink = false}};
  CellGrid frame_;
  int frameBorder_ = 0;
  CursorView frameCursor_;
  bool haveFrame_ = false;
  bool takenOver_ = false;
  bool finished_ = false;
  std::string output_;
};

}  // namespace orx
