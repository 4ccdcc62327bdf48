#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace orx {

// Where the speaker's samples go: mono, 16 bits, at speakerSampleRate. write() may block to pace the
// caller (a sound device does); close() finishes the output and is called once, after the last write.
class AudioSink {
 public:
  virtual ~AudioSink() = default;
  virtual void write(std::span<const std::int16_t> samples) = 0;
  virtual void close() {}
};

// A mono 16-bit PCM WAV file. The header's sizes are written when the file is closed (by close() or
// by the destructor), and once a second of samples on the way. Throws std::system_error when the file cannot be created, and close() throws it
// when a write failed. Samples beyond the largest size a WAV header can state are left out.
class WavFileSink : public AudioSink {
 public:
  explicit WavFileSink(const std::filesystem::path& path);
  ~WavFileSink() override;
  WavFileSink(const WavFileSink&) = delete;
  WavFileSink& operator=(const WavFileSink&) = delete;

  void write(std::span<const std::int16_t> samples) override;
  void close() override;

 private:
  void writeHeader();
  // Keeps the first write error (errno) for close() to report.
  void noteFailure();

  std::filesystem::path path_;
  int descriptor_;
  std::uint64_t sampleCount_ = 0;
  int writeError_ = 0;
};

// Sends the same samples to every sink, in order.
class TeeSink : public AudioSink {
 public:
  explicit TeeSink(std::vector<std::unique_ptr<AudioSink>> sinks) : sinks_(std::move(sinks)) {}
  void write(std::span<const std::int16_t> samples) override;
  void close() override;

 private:
  std::vector<std::unique_ptr<AudioSink>> sinks_;
};

#ifdef ORX_HAVE_ALSA
// An ALSA playback device. Writes block while the device's buffer (20 ms) is full, and
// recover from an underrun by starting again with a little silence in hand.
class AlsaSink : public AudioSink {
 public:
  // Opens the device, or returns nothing when it is missing or busy. alsa-lib prints nothing.
  static std::unique_ptr<AlsaSink> open(const std::string& device);
  ~AlsaSink() override;
  AlsaSink(const AlsaSink&) = delete;
  AlsaSink& operator=(const AlsaSink&) = delete;

  void write(std::span<const std::int16_t> samples) override;
  void close() override;

 private:
  struct Device;
  explicit AlsaSink(std::unique_ptr<Device> device);
  // Writes whole; false when the device is lost for good.
  bool writeAll(std::span<const std::int16_t> samples);

  std::unique_ptr<Device> device_;
  bool started_ = false;
};
#endif

#ifdef ORX_HAVE_PULSE
// A playback stream on a PulseAudio server (PipeWire serves the same protocol): the one PULSE_SERVER
// names, or the user's. Writes block while the stream's buffer (20 ms) is full, on the calling thread
// (the audio thread); the library's own thread keeps to the server.
class PulseSink : public AudioSink {
 public:
  // Connects, or returns nothing with the server's reason in `failure`.
  static std::unique_ptr<PulseSink> open(std::string& failure);
  ~PulseSink() override;
  PulseSink(const PulseSink&) = delete;
  PulseSink& operator=(const PulseSink&) = delete;

  void write(std::span<const std::int16_t> samples) override;
  void close() override;

 private:
  struct Stream;
  explicit PulseSink(std::unique_ptr<Stream> stream);

  std::unique_ptr<Stream> stream_;
  std::chrono::steady_clock::time_point firstWrite_;
  std::int64_t samplesTaken_ = 0;  // every sample given to write(), those left out included
};
#endif

}  // namespace orx
