// Feeds a byte stream to the key decoder in reads split and timed by the input, taking the keys after
// every read, and checks what the keyboard loop relies on: a key or a cursor report takes at least
// one byte, a report comes only when one is due, nothing comes out after clear() until new bytes do,
// and held-back bytes have a deadline within one escapeTimeout that passes with nothing left held.
//
// The input: a count n, then n steps, then the byte stream. Each step reads (bits 0-2) up to 7 bytes
// of the stream, after the time moved on by one of `timeSteps` (bits 4-6) and, with bit 3, a cursor
// report asked for; then it clears the decoder (bit 7) and takes the keys. What is left of the stream
// after the steps is one last read.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "console/terminal/KeyDecoder.hpp"

namespace {

using orx::KeyDecoder;
using orx::Nanoseconds;
using std::chrono::milliseconds;
using std::chrono::seconds;

// Around the timeout on both sides, and far past it.
constexpr std::array<Nanoseconds, 8> timeSteps{
    Nanoseconds(0), Nanoseconds(1), milliseconds(1), KeyDecoder::escapeTimeout - Nanoseconds(1),
    KeyDecoder::escapeTimeout, KeyDecoder::escapeTimeout + Nanoseconds(1), seconds(1), seconds(3600)};

void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "key decoder: %s\n", what);
  std::abort();
}

class DecoderRun {
 public:
  void expectCursorReport() {
    decoder_.expectCursorReport();
    reportDue_ = true;
  }

  // The report, if the read completed one, is taken at once, as the terminal's request does.
  void read(std::string_view bytes) {
    decoder_.feed(bytes, now_);
    bytesSinceClear_ += bytes.size();
    if (const auto report = decoder_.takeCursorReport()) {
      require(reportDue_, "a cursor report that nobody asked for");
      require(report->row >= 0 && report->column >= 0, "a cursor report off the screen's numbering");
      require(!decoder_.takeCursorReport(), "one cursor report taken twice");
      reportDue_ = false;
      ++eventsSinceClear_;
    }
  }

  void wait(Nanoseconds step) { now_ += step; }

  void clear() {
    decoder_.clear();
    bytesSinceClear_ = eventsSinceClear_ = 0;
    require(!decoder_.heldUntil(), "bytes held after clear()");
    require(!decoder_.nextKey(now_), "a key right after clear()");
    now_ += KeyDecoder::escapeTimeout;
    require(!decoder_.nextKey(now_), "a key after clear() once the timeout passed");
  }

  void finish() {
    takeKeys();
    now_ += KeyDecoder::escapeTimeout;
    takeKeys();
    require(!decoder_.heldUntil(), "bytes still held past the timeout with every key taken");
    require(bytesSinceClear_ == 0 || eventsSinceClear_ > 0, "bytes read and no key ever came of them");
  }

  void takeKeys() {
    while (decoder_.nextKey(now_)) ++eventsSinceClear_;
    require(eventsSinceClear_ <= bytesSinceClear_, "more keys and reports than bytes read");
    if (const auto deadline = decoder_.heldUntil()) {
      require(*deadline > now_, "the deadline of held bytes passed with no key coming out");
      require(*deadline <= now_ + KeyDecoder::escapeTimeout, "bytes held for longer than the timeout");
    }
  }

 private:
  KeyDecoder decoder_;
  Nanoseconds now_{0};
  std::size_t bytesSinceClear_ = 0;
  std::size_t eventsSinceClear_ = 0;  // keys and cursor reports
  bool reportDue_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t stepCount = std::min<std::size_t>(data[0], size - 1);
  const std::string_view steps(reinterpret_cast<const char*>(data) + 1, stepCount);
  std::string_view stream(reinterpret_cast<const char*>(data) + 1 + stepCount, size - 1 - stepCount);
  DecoderRun run;
  for (const char step : steps) {
    const auto bits = static_cast<std::uint8_t>(step);
    run.wait(timeSteps[(bits >> 4) & 7]);
    if (bits & 0x08) run.expectCursorReport();
    const std::string_view bytes = stream.substr(0, bits & 0x07);
    stream.remove_prefix(bytes.size());
    run.read(bytes);
    if (bits & 0x80) run.clear();
    run.takeKeys();
  }
  run.read(stream);
  run.finish();
  return 0;
}
