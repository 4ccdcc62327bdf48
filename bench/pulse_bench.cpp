// The latency of a tone through PulseAudio: from queueing it to a silent player to its first sample at
// the sink. A PulseAudio daemon of the bench's own (a null sink) takes the program's stream; the
// sink's monitor is read back in 2 ms pieces, each piece's samples dated by the moment it was read
// less the record stream's own latency, which the server reports.

#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include "console/posix/SystemClock.hpp"
#include "console/posix/ThreadedTonePlayer.hpp"
#include "support/PulseServer.hpp"

namespace {

using orx::Nanoseconds;

// The first loud sample the monitor gives after `after`, as a time of the system clock.
class MonitorReader {
 public:
  explicit MonitorReader(const std::string& server) {
    const pa_sample_spec format{PA_SAMPLE_S16LE, orx::testing::PulseServer::sampleRate, 1};
    pa_buffer_attr buffer{};
    buffer.maxlength = static_cast<std::uint32_t>(-1);
    buffer.fragsize = orx::testing::PulseServer::sampleRate / 100 * 2;  // 10 ms, as parec in the sound test
    int error = 0;
    stream_ = pa_simple_new(server.c_str(), "orxterm-bench", PA_STREAM_RECORD, "orxterm_test.monitor", "monitor",
                            &format, nullptr, &buffer, &error);
    if (stream_ == nullptr) throw std::runtime_error(std::string("cannot record the monitor: ") + pa_strerror(error));
    thread_ = std::thread([this] { read(); });
  }
  ~MonitorReader() {
    stopping_ = true;
    thread_.join();
    pa_simple_free(stream_);
  }

  // Waits up to a second for a loud sample dated after `after`.
  std::optional<Nanoseconds> onsetAfter(Nanoseconds after) {
    for (int attempt = 0; attempt < 1000; ++attempt) {
      {
        std::lock_guard lock(mutex_);
        const auto found = std::find_if(onsets_.begin(), onsets_.end(), [after](Nanoseconds t) { return t > after; });
        if (found != onsets_.end()) return *found;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return std::nullopt;
  }

 private:
  static constexpr std::size_t pieceSamples = orx::testing::PulseServer::sampleRate / 1000;  // 1 ms

  void read() {
    std::array<std::int16_t, pieceSamples> piece{};
    bool loud = false;
    while (!stopping_) {
      int error = 0;
      if (pa_simple_read(stream_, piece.data(), sizeof(piece), &error) < 0) return;
      const Nanoseconds readAt = orx::systemClock().now();
      const pa_usec_t behind = pa_simple_get_latency(stream_, &error);
      for (std::size_t i = 0; i < piece.size(); ++i) {
        const bool now = std::abs(piece[i]) > 2000;
        if (now && !loud) {
          const auto age = std::chrono::microseconds(behind) +
                           Nanoseconds((pieceSamples - i) * 1'000'000'000LL / orx::testing::PulseServer::sampleRate);
          std::lock_guard lock(mutex_);
          onsets_.push_back(readAt - std::chrono::duration_cast<Nanoseconds>(age));
        }
        // A tone's wave crosses zero often; it ends after 10 ms without a loud sample.
        if (now) quietSamples_ = 0;
        loud = now || (loud && ++quietSamples_ < orx::testing::PulseServer::sampleRate / 100);
      }
    }
  }

  pa_simple* stream_ = nullptr;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::vector<Nanoseconds> onsets_;
  int quietSamples_ = 0;
};

double percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<std::size_t>(fraction * static_cast<double>(values.size())))];
}

}  // namespace

int main() {
  if (!orx::testing::PulseServer::available()) {
    std::printf("tone latency through PulseAudio: skipped, pulseaudio and parec are not installed\n");
    return 0;
  }
  orx::testing::PulseServer server;
  ::setenv("PULSE_SERVER", server.serverAddress().c_str(), 1);
  MonitorReader monitor(server.serverAddress());
  auto player = orx::makeTonePlayer({.sound = orx::SoundOutput::pulse, .wavFile = {}, .tempo = 1.0},
                                    [](const std::string& notice) { std::printf("%s\n", notice.c_str()); });
  std::mt19937 random(7);
  std::uniform_int_distribution<int> pause(80, 200);
  std::vector<double> latencies;
  constexpr int tones = 100;
  // The program opens the stream at its start and plays the first tone after the title hold: the
  // bench waits as long (the server and the record stream settle meanwhile).
  std::this_thread::sleep_for(std::chrono::seconds(3));
  for (int i = 0; i < tones; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
    const Nanoseconds queued = orx::systemClock().now();
    player->enqueue({1000, 20});
    player->waitForSilence();
    if (const auto onset = monitor.onsetAfter(queued)) latencies.push_back(static_cast<double>((*onset - queued).count()) / 1e6);
  }
  player->close();
  if (latencies.empty()) {
    std::printf("tone latency through PulseAudio: no tone reached the sink\n");
    return 1;
  }
  std::printf("tone latency through PulseAudio (queue to first sample at the sink, %zu of %d tones): "
              "median %.1f ms, p99 %.1f ms, min %.1f ms, max %.1f ms\n",
              latencies.size(), tones, percentile(latencies, 0.5), percentile(latencies, 0.99),
              percentile(latencies, 0.0), percentile(latencies, 1.0));
  return 0;
}
