#include "console/posix/AudioSink.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <system_error>

#include "console/posix/FileHelpers.hpp"
#include "console/posix/SquareWave.hpp"

#ifdef ORX_HAVE_ALSA
#include <alsa/asoundlib.h>
#endif
#ifdef ORX_HAVE_PULSE
#include <pulse/error.h>
#include <pulse/simple.h>
#endif
#if defined(ORX_HAVE_ALSA) || defined(ORX_HAVE_PULSE)
#include "console/posix/BackgroundThread.hpp"
#endif

namespace orx {

namespace {

constexpr std::uint32_t wavHeaderBytes = 44;
constexpr std::uint16_t bytesPerSample = 2;
// The RIFF size field (data + 36) must fit in 32 bits; keep whole samples.
constexpr std::uint64_t maximumWavSamples = (0xFFFF'FFFFull - (wavHeaderBytes - 8)) / bytesPerSample;

void putLittleEndian(std::string& bytes, std::uint32_t value, int width) {
  for (int i = 0; i < width; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}  // namespace

WavFileSink::WavFileSink(const std::filesystem::path& path)
    : path_(path), descriptor_(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)) {
  if (descriptor_ < 0) throw std::system_error(errno, std::generic_category(), "cannot create " + path.string());
  // The header is written in place (pwrite) each time; the samples follow it.
  writeHeader();
  if (::lseek(descriptor_, wavHeaderBytes, SEEK_SET) < 0) noteFailure();
}

WavFileSink::~WavFileSink() {
  try {
    close();
  } catch (const std::system_error&) {
    // A destructor cannot report it; close() is there for those who want to know.
  }
}

void WavFileSink::noteFailure() {
  if (writeError_ == 0) writeError_ = errno;
}

void WavFileSink::writeHeader() {
  const auto dataBytes = static_cast<std::uint32_t>(sampleCount_ * bytesPerSample);
  std::string header;
  header += "RIFF";
  putLittleEndian(header, dataBytes + wavHeaderBytes - 8, 4);
  header += "WAVEfmt ";
  putLittleEndian(header, 16, 4);  // size of the format block
  putLittleEndian(header, 1, 2);   // PCM
  putLittleEndian(header, 1, 2);   // mono
  putLittleEndian(header, speakerSampleRate, 4);
  putLittleEndian(header, speakerSampleRate * bytesPerSample, 4);
  putLittleEndian(header, bytesPerSample, 2);
  putLittleEndian(header, 16, 2);  // bits per sample
  header += "data";
  putLittleEndian(header, dataBytes, 4);
  if (::pwrite(descriptor_, header.data(), header.size(), 0) != static_cast<ssize_t>(header.size())) noteFailure();
}

void WavFileSink::write(std::span<const std::int16_t> samples) {
  if (descriptor_ < 0) return;
  const std::size_t room = static_cast<std::size_t>(maximumWavSamples - sampleCount_);
  samples = samples.first(std::min(samples.size(), room));
  std::string bytes;
  bytes.reserve(samples.size() * bytesPerSample);
  for (std::int16_t sample : samples) putLittleEndian(bytes, static_cast<std::uint16_t>(sample), bytesPerSample);
  if (!writeAll(descriptor_, bytes)) noteFailure();
  const std::uint64_t secondsBefore = sampleCount_ / speakerSampleRate;
  sampleCount_ += samples.size();
  // Each second the header is brought up to date, so that a program killed before close() leaves
  // a file that plays up to its last second.
  if (sampleCount_ / speakerSampleRate != secondsBefore) writeHeader();
}

void WavFileSink::close() {
  if (descriptor_ < 0) return;
  writeHeader();
  if (::close(descriptor_) != 0) noteFailure();
  descriptor_ = -1;
  if (writeError_ != 0) throw std::system_error(writeError_, std::generic_category(), "cannot write " + path_.string());
}

void TeeSink::write(std::span<const std::int16_t> samples) {
  for (auto& sink : sinks_) sink->write(samples);
}

void TeeSink::close() {
  for (auto& sink : sinks_) sink->close();
}

#ifdef ORX_HAVE_ALSA

namespace {

// The device's buffer. The sound lags the tones by about this, the audio thread's block of 5 ms and
// the square wave's filter (a third of a millisecond): about 25 ms in all.
constexpr unsigned deviceBufferMicroseconds = 20'000;
// Silence put ahead of the first samples, and after an underrun: slack against a late writer. The
// device starts playing only once its buffer is full, so the slack is one buffer: more would add to
// the lag, less would leave the device waiting for samples that then lag as much.
constexpr std::size_t slackFrames = speakerSampleRate / 1000 * deviceBufferMicroseconds / 1000;

// alsa-lib reports a missing device's configuration on stderr, which is the terminal here.
void ignoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

struct AlsaSink::Device {
  snd_pcm_t* pcm = nullptr;
  ~Device() {
    if (pcm != nullptr) snd_pcm_close(pcm);
  }
};

AlsaSink::AlsaSink(std::unique_ptr<Device> device) : device_(std::move(device)) {}

AlsaSink::~AlsaSink() { close(); }

std::unique_ptr<AlsaSink> AlsaSink::open(const std::string& deviceName) {
  snd_lib_error_set_handler(ignoreAlsaError);
  // Sound servers' plugins start threads of their own when the device opens; like the program's
  // helper threads they must leave the signals from outside to the flow's thread.
  const OutsideSignalsBlocked blocked;
  auto device = std::make_unique<Device>();
  // Opening without blocking fails at once on a device held by another program instead of hanging.
  if (snd_pcm_open(&device->pcm, deviceName.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
    device->pcm = nullptr;
    return nullptr;
  }
  if (snd_pcm_nonblock(device->pcm, 0) < 0 ||
      snd_pcm_set_params(device->pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1, speakerSampleRate,
                         1, deviceBufferMicroseconds) < 0) {
    return nullptr;
  }
  return std::unique_ptr<AlsaSink>(new AlsaSink(std::move(device)));
}

bool AlsaSink::writeAll(std::span<const std::int16_t> samples) {
  while (!samples.empty()) {
    const snd_pcm_sframes_t written = snd_pcm_writei(device_->pcm, samples.data(), samples.size());
    if (written >= 0) {
      samples = samples.subspan(static_cast<std::size_t>(written));
      continue;
    }
    if (snd_pcm_recover(device_->pcm, static_cast<int>(written), 1) < 0) return false;
    // After an underrun the device starts again from empty: give it slack before the late samples.
    const std::array<std::int16_t, slackFrames> silence{};
    if (!writeAll(silence)) return false;
  }
  return true;
}

void AlsaSink::write(std::span<const std::int16_t> samples) {
  if (!device_) return;
  if (!started_) {
    started_ = true;
    const std::array<std::int16_t, slackFrames> silence{};
    if (!writeAll(silence)) device_.reset();
  }
  // A lost device leaves the speaker silent; the tones keep their timing all the same.
  if (device_ && !writeAll(samples)) device_.reset();
}

void AlsaSink::close() {
  if (!device_) return;
  snd_pcm_drop(device_->pcm);
  device_.reset();
}

#endif

#ifdef ORX_HAVE_PULSE

namespace {

constexpr std::uint32_t bytesPerMillisecond = speakerSampleRate / 1000 * sizeof(std::int16_t);
// The stream's buffer, which the server fills the sink from (it trims it to a little less): with the
// audio thread's block of 5 ms it sets how far the sound lags the tones, about 15 ms.
constexpr std::uint32_t streamBufferBytes = 20 * bytesPerMillisecond;
// The audio thread makes the samples by the system clock, the server plays them by the sound card's.
// Where the writes block longer than the samples last (a server slow to take up a new stream, a sound
// card a little slow over a long run), the sound falls behind the tones, and each block the audio
// thread renders is as long as the last write blocked. Once the writes trail the samples' own time by
// more than this, the silence before the next tone is shortened until they catch up: the lag stays
// small, and no tone loses a sample.
constexpr std::chrono::milliseconds longestTrail(30);
// Below this the samples count as silence (the square wave's filter leaves rounding dust).
constexpr int silenceLevel = 2;

// How many samples at the start are silent.
std::size_t leadingSilence(std::span<const std::int16_t> samples) {
  const auto sound = std::find_if(samples.begin(), samples.end(), [](std::int16_t sample) {
    return sample <= -silenceLevel || sample >= silenceLevel;
  });
  return static_cast<std::size_t>(sound - samples.begin());
}

}  // namespace

struct PulseSink::Stream {
  pa_simple* connection = nullptr;
  ~Stream() {
    if (connection != nullptr) pa_simple_free(connection);
  }
};

PulseSink::PulseSink(std::unique_ptr<Stream> stream) : stream_(std::move(stream)) {}

PulseSink::~PulseSink() { close(); }

std::unique_ptr<PulseSink> PulseSink::open(std::string& failure) {
  const pa_sample_spec format{PA_SAMPLE_S16LE, static_cast<std::uint32_t>(speakerSampleRate), 1};
  pa_buffer_attr buffer{};
  buffer.maxlength = static_cast<std::uint32_t>(-1);
  buffer.tlength = streamBufferBytes;
  buffer.prebuf = static_cast<std::uint32_t>(-1);  // start once the buffer is full
  buffer.minreq = static_cast<std::uint32_t>(-1);
  buffer.fragsize = static_cast<std::uint32_t>(-1);
  // The library's thread must leave the signals from outside to the flow's thread.
  const OutsideSignalsBlocked blocked;
  auto stream = std::make_unique<Stream>();
  int error = 0;
  stream->connection =
      pa_simple_new(nullptr, "orxterm", PA_STREAM_PLAYBACK, nullptr, "tones", &format, nullptr, &buffer, &error);
  if (stream->connection == nullptr) {
    failure = pa_strerror(error);
    return nullptr;
  }
  // A server may be slow to take up a new stream (its sink asleep for a long block): a little silence
  // now, long before the first tone, wakes it, and the server then skips nothing of that tone.
  const std::array<std::int16_t, streamBufferBytes / sizeof(std::int16_t)> silence{};
  if (pa_simple_write(stream->connection, silence.data(), sizeof(silence), &error) < 0) {
    failure = pa_strerror(error);
    return nullptr;
  }
  return std::unique_ptr<PulseSink>(new PulseSink(std::move(stream)));
}

void PulseSink::write(std::span<const std::int16_t> samples) {
  if (!stream_ || samples.empty()) return;
  const auto now = std::chrono::steady_clock::now();
  if (samplesTaken_ == 0) firstWrite_ = now;
  // How far this write comes after the time of its first sample.
  const std::chrono::duration<double> trail =
      now - firstWrite_ - std::chrono::duration<double>(static_cast<double>(samplesTaken_) / speakerSampleRate);
  samplesTaken_ += samples.size();
  if (trail > longestTrail) {
    const std::chrono::duration<double> excess = trail - longestTrail / 2;
    const auto excessSamples = static_cast<std::size_t>(excess.count() * speakerSampleRate);
    samples = samples.subspan(std::min(leadingSilence(samples), excessSamples));
    if (samples.empty()) return;
  }
  int error = 0;
  // A server that went away leaves the speaker silent; the tones keep their timing all the same.
  if (pa_simple_write(stream_->connection, samples.data(), samples.size_bytes(), &error) < 0) stream_.reset();
}

void PulseSink::close() {
  // What the server still holds is dropped, as on ALSA: the end of the program cuts the tones short,
  // and a server that no longer answers cannot hold the end up.
  stream_.reset();
}

#endif

}  // namespace orx
