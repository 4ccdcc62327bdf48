/*
 * Turns screen updates, bells and speaker changes into timed JSON lines of an asciicast file.
 * RecordingDisplay passes a frame to the shown display first, renders it to terminal bytes, then
 * dates it under fileMutex_ and hands it to AsciicastFile, which escapes and writes it. Tones come
 * in from another thread through the same mutex, so both sources share one running event time. The
 * first failed write is kept in failure_ and thrown when the file is closed. finish() has to come
 * last, as nothing is recorded after it.
 */
#include "console/terminal/AsciicastRecorder.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <system_error>
#include <utility>

namespace orx {

namespace {

// The length of the valid UTF-8 sequence that starts `bytes` (no overlong forms, no surrogates,
// nothing past U+10FFFF), or 0.
std::size_t utf8SequenceLength(std::string_view bytes) {
  const auto byte = [&bytes](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  // The second byte's range alone rules out overlong forms, surrogates and values past U+10FFFF.
  // After ED, for example, A0 would begin U+D800, so the range stops at 9F.
  unsigned char secondLow = 0x80;
  unsigned char secondHigh = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) secondLow = 0xA0;
    if (lead == 0xED) secondHigh = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) secondLow = 0x90;
    if (lead == 0xF4) secondHigh = 0x8F;
  } else {
    return 0;
  }
  // The size is tested first, so that byte(1) exists. A sequence cut off by the end of the bytes
  // counts as invalid.
  if (bytes.size() < length || byte(1) < secondLow || byte(1) > secondHigh) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
  }
  return length;
}

std::string headerLine() {
  return "{\"version\": 2, \"width\": " + std::to_string(screenColumns) + ", \"height\": " +
         std::to_string(screenRows) + ", \"timestamp\": " + std::to_string(std::time(nullptr)) +
         ", \"title\": \"orxterm\", \"env\": {\"TERM\": \"xterm-256color\"}}\n";
}

}  // namespace

void appendJsonString(std::string_view bytes, std::string& out) {
  static constexpr char hexDigits[] = "0123456789abcdef";
  out += '"';
  while (!bytes.empty()) {
    const auto byte = static_cast<unsigned char>(bytes.front());
    std::size_t taken = 1;
    if (byte == '"' || byte == '\\') {
      out += '\\';
      out += static_cast<char>(byte);
    } else if (byte < 0x20 || byte == 0x7F) {
      out += "\\u00";
      out += hexDigits[byte >> 4];
      out += hexDigits[byte & 15];
    } else if (byte < 0x80) {
      out += static_cast<char>(byte);
    } else if (const std::size_t length = utf8SequenceLength(bytes); length > 0) {
      out += bytes.substr(0, length);
      taken = length;
    } else {
      out += "\\ufffd";
    }
    bytes.remove_prefix(taken);
  }
  out += '"';
}

AsciicastFile::AsciicastFile(std::filesystem::path path) : path_(std::move(path)) {
  fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "cannot create " + path_.string());
  writeLine(headerLine());
}

// The source is left with fd_ at -1, so its destructor closes nothing and the descriptor has one
// owner.
AsciicastFile::AsciicastFile(AsciicastFile&& other) noexcept
    : path_(std::move(other.path_)),
      fd_(std::exchange(other.fd_, -1)),
      failure_(std::exchange(other.failure_, 0)),
      line_(std::move(other.line_)) {}

AsciicastFile::~AsciicastFile() {
  if (fd_ >= 0) ::close(fd_);
}

void AsciicastFile::writeOutput(Nanoseconds elapsed, std::string_view bytes) {
  char time[32];
  std::snprintf(time, sizeof time, "[%.6f, \"o\", ", std::chrono::duration<double>(elapsed).count());
  line_ = time;
  appendJsonString(bytes, line_);
  line_ += "]\n";
  writeLine(line_);
}

// 440 Hz for a quarter of a second at 1.5 s gives [1.500000, "tone", "440 0.250000"].
void AsciicastFile::writeTone(Nanoseconds elapsed, int frequency, Nanoseconds length) {
  char line[96];
  std::snprintf(line, sizeof line, "[%.6f, \"tone\", \"%d %.6f\"]\n", std::chrono::duration<double>(elapsed).count(),
                frequency, std::chrono::duration<double>(length).count());
  writeLine(line);
}

void AsciicastFile::writeBorder(Nanoseconds elapsed, int border) {
  char line[64];
  std::snprintf(line, sizeof line, "[%.6f, \"border\", \"%d\"]\n", std::chrono::duration<double>(elapsed).count(), border);
  writeLine(line);
}

void AsciicastFile::writeLine(std::string_view line) {
  if (fd_ < 0 || failure_ != 0) return;
  // One write for the whole line; a short write (a full disk) is carried on from where it stopped.
  while (!line.empty()) {
    const ssize_t written = ::write(fd_, line.data(), line.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      failure_ = errno;
      return;
    }
    line.remove_prefix(static_cast<std::size_t>(written));
  }
}

void AsciicastFile::close() {
  if (fd_ >= 0) {
    // fd_ is cleared before the result is known, so the destructor cannot close the descriptor
    // again. An earlier write error takes precedence over that of the close.
    if (::close(std::exchange(fd_, -1)) != 0 && failure_ == 0) failure_ = errno;
  }
  if (failure_ != 0) {
    throw std::system_error(std::exchange(failure_, 0), std::generic_category(), "cannot write " + path_.string());
  }
}

RecordingDisplay::RecordingDisplay(Display& shown, Clock& clock, AsciicastFile file)
    : shown_(shown), clock_(clock), start_(clock.now()), file_(std::move(file)) {
  renderer_.resize(screenRows, screenColumns);
}

RecordingDisplay::~RecordingDisplay() {
  try {
    finish();
  } catch (const std::system_error&) {
    // Reported only by an explicit finish(); the run is over either way.
  }
}

void RecordingDisplay::update(const CellGrid& grid, int border, CursorView cursor) {
  shown_.update(grid, border, cursor);
  if (finished_) return;
  // The one-key waits update before every poll: an unchanged frame costs one comparison.
  if (haveFrame_ && border == frameBorder_ && cursor == frameCursor_ && grid == frame_) return;
  if (!haveFrame_ || border != frameBorder_) {
    // The lock must end with this block, because record() below takes the same non-recursive
    // mutex.
    std::lock_guard lock(fileMutex_);
    file_.writeBorder(eventTime(clock_.now()), border);
  }
  frame_ = grid;
  frameBorder_ = border;
  frameCursor_ = cursor;
  haveFrame_ = true;
  output_.clear();
  renderer_.render(frame_, frameBorder_, frameCursor_, true, output_);
  record(output_);
}

void RecordingDisplay::bell() {
  shown_.bell();
  if (!finished_) record("\a");
}

void RecordingDisplay::recordTone(int frequency, Nanoseconds start, Nanoseconds length) {
  // finished_ is tested under the lock that finish() holds while closing, so a late tone cannot
  // reach a closed file.
  std::lock_guard lock(fileMutex_);
  if (!finished_) file_.writeTone(eventTime(start), frequency, length);
}

// The caller holds fileMutex_. Times never run backwards: after an event at 2.0 s, a tone that
// began at 1.9 s is dated 2.0 s.
Nanoseconds RecordingDisplay::eventTime(Nanoseconds at) {
  lastEvent_ = std::max(lastEvent_, at - start_);
  return lastEvent_;
}

void RecordingDisplay::record(std::string_view bytes) {
  if (bytes.empty()) return;
  std::lock_guard lock(fileMutex_);
  const Nanoseconds elapsed = eventTime(clock_.now());
  if (takenOver_) {
    file_.writeOutput(elapsed, bytes);
    return;
  }
  takenOver_ = true;
  file_.writeOutput(elapsed, std::string(terminalTakeOverSequence).append(bytes));
}

void RecordingDisplay::finish() {
  if (finished_) return;
  const TerminalPosition cursor = renderer_.terminalPosition(frameCursor_.position);
  // Recorded before the lock below is taken, since record() locks fileMutex_ itself.
  record("\x1b[" + std::to_string(cursor.row) + ";" + std::to_string(cursor.column) + "H" +
         std::string(terminalGiveBackSequence));
  std::lock_guard lock(fileMutex_);
  // Set before close(), which may throw: the destructor's finish() then returns at once.
  finished_ = true;
  file_.close();
}

}  // namespace orx
