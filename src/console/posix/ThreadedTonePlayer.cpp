#include "console/posix/ThreadedTonePlayer.hpp"

#include <chrono>
#include <cmath>
#include <stdexcept>

#include "console/posix/BackgroundThread.hpp"
#include "console/posix/SystemClock.hpp"

namespace orx {

namespace {

// How long the audio thread lets samples gather before it renders them.
constexpr auto audioBlock = std::chrono::milliseconds(5);

// The tone period for this tempo, in nanoseconds (fractions kept, so that tick n falls exactly at
// start + n * period).
double tonePeriodAt(double tempo) {
  constexpr double nominal = 2048.0 * 1e9 / pitTimerHz;
  // Below a microsecond the period thread would only spin.
  if (!std::isfinite(tempo) || tempo <= 0.0 || nominal / tempo < 1000.0) {
    throw std::invalid_argument("the tempo must be a positive number up to 1700");
  }
  return nominal / tempo;
}

}  // namespace

ThreadedTonePlayer::ThreadedTonePlayer(Clock& clock, double tempo, std::unique_ptr<AudioSink> sink)
    : clock_(clock), periodNanoseconds_(tonePeriodAt(tempo)), origin_(clock.now()), sink_(std::move(sink)) {
  periodThread_ = startBackgroundThread([this] { runPeriods(); });
  if (sink_) audioThread_ = startBackgroundThread([this] { runAudio(); });
}

ThreadedTonePlayer::~ThreadedTonePlayer() { stopThreads(); }

void ThreadedTonePlayer::close() {
  stopThreads();
  std::lock_guard lock(mutex_);
  if (outputFailure_) throw std::runtime_error(*outputFailure_);
}

void ThreadedTonePlayer::waitForRoom() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return queue_.hasRoom(); });
}

void ThreadedTonePlayer::waitForSilence() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return queue_.silent(); });
}

void ThreadedTonePlayer::enqueue(Tone tone) {
  std::lock_guard lock(mutex_);
  // A closed player plays nothing more, and must leave nothing that a wait would wait for.
  if (stopping_) return;
  queue_.enqueue(tone);
  if (running_ || queue_.silent()) return;
  running_ = true;
  ++run_;
  ticksInRun_ = 0;
  // The first tick comes half a period from now, as the PC timer's next tick would on average. It must
  // not come at once: a sound call made right after this one has to find this tone still waiting, not
  // playing, or it would wait for the whole tone.
  runStart_ = clock_.now() + Nanoseconds(std::llround(periodNanoseconds_ / 2));
  changed_.notify_all();
}

void ThreadedTonePlayer::silence() {
  std::lock_guard lock(mutex_);
  queue_.clear();
  if (running_) {
    running_ = false;
    changeSpeaker(0, clock_.now());
  }
  changed_.notify_all();
}

Nanoseconds ThreadedTonePlayer::tickTime(std::uint64_t tick) const {
  return runStart_ + Nanoseconds(std::llround(static_cast<double>(tick) * periodNanoseconds_));
}

std::int64_t ThreadedTonePlayer::sampleAt(Nanoseconds time) const {
  return static_cast<std::int64_t>(std::floor(static_cast<double>((time - origin_).count()) * speakerSampleRate / 1e9));
}

std::int64_t ThreadedTonePlayer::settledSample(Nanoseconds now) const {
  // The next tick may still change the speaker at its deadline, even when it is already past.
  return sampleAt(running_ ? std::min(now, tickTime(ticksInRun_)) : now);
}

void ThreadedTonePlayer::listenToSpeaker(SpeakerListener listener) {
  std::lock_guard lock(mutex_);
  listener_ = std::move(listener);
}

void ThreadedTonePlayer::changeSpeaker(int frequency, Nanoseconds at, std::uint32_t periods) {
  if (sink_) timeline_.push_back(SpeakerChange{sampleAt(at), frequency});
  if (listener_) listener_(frequency, at, Nanoseconds(std::llround(periods * periodNanoseconds_)));
}

void ThreadedTonePlayer::runPeriods() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (!running_) {
      changed_.wait(lock);
      continue;
    }
    const std::uint64_t run = run_;
    const Nanoseconds deadline = tickTime(ticksInRun_);
    lock.unlock();
    clock_.sleepUntil(deadline);
    lock.lock();
    // silence() may have ended the run meanwhile, and enqueue() begun another.
    if (!running_ || run_ != run || stopping_) continue;
    const std::uint64_t startedBefore = queue_.tonesStarted();
    queue_.tick();
    ++ticksInRun_;
    if (queue_.tonesStarted() != startedBefore) {
      changeSpeaker(queue_.playing()->frequency, deadline, queue_.playing()->periods);
    }
    if (queue_.silent()) {
      running_ = false;
      changeSpeaker(0, deadline);
    }
    if (queue_.hasRoom()) changed_.notify_all();
  }
}

void ThreadedTonePlayer::runAudio() {
  std::optional<SquareWave> wave;  // from the first tone on
  std::vector<SpeakerChange> changes;
  std::vector<std::int16_t> samples;
  std::unique_lock lock(mutex_);
  for (;;) {
    audioWake_.wait_for(lock, audioBlock, [this] { return stopping_; });
    const bool last = stopping_;
    const std::int64_t settled = settledSample(clock_.now());
    changes.insert(changes.end(), timeline_.begin(), timeline_.end());
    timeline_.clear();
    lock.unlock();
    if (!wave && !changes.empty()) wave.emplace(changes.front().sample);
    if (wave) {
      samples.clear();
      // At the end the wave's last edge is let settle.
      const std::size_t applied =
          wave->render(changes, last ? settled + SquareWave::latencySamples : settled, samples);
      changes.erase(changes.begin(), changes.begin() + static_cast<std::ptrdiff_t>(applied));
      sink_->write(samples);
    }
    if (last) break;
    lock.lock();
  }
  try {
    sink_->close();
  } catch (const std::exception& failure) {
    std::lock_guard failureLock(mutex_);
    outputFailure_ = failure.what();
  }
}

void ThreadedTonePlayer::stopThreads() {
  {
    std::lock_guard lock(mutex_);
    if (!stopping_) {
      stopping_ = true;
      queue_.clear();
      if (running_) {
        running_ = false;
        changeSpeaker(0, clock_.now());
      }
    }
    changed_.notify_all();
    audioWake_.notify_all();
  }
  if (periodThread_.joinable()) periodThread_.join();
  if (audioThread_.joinable()) audioThread_.join();
}

namespace {

// The sound output chosen, or none with the reason told.
std::unique_ptr<AudioSink> openSoundOutput(const TonePlayerOptions& options,
                                           const std::function<void(const std::string&)>& notice) {
  [[maybe_unused]] const bool automatic = options.sound == SoundOutput::automatic;
  std::string pulseFailure = "this orxterm is built without PulseAudio (libpulse)";
  std::string alsaFailure = "this orxterm is built without ALSA (libasound2)";
#ifdef ORX_HAVE_PULSE
  if (automatic || options.sound == SoundOutput::pulse) {
    if (auto server = PulseSink::open(pulseFailure)) return server;
    pulseFailure = "no PulseAudio server answers (" + pulseFailure + ")";
  }
#endif
#ifdef ORX_HAVE_ALSA
  if (automatic || options.sound == SoundOutput::alsa) {
    if (auto device = AlsaSink::open(options.alsaDevice)) return device;
    alsaFailure = "the ALSA device " + options.alsaDevice + " cannot be opened";
  }
#endif
  switch (options.sound) {
    case SoundOutput::automatic:
      notice("no sound output: " + pulseFailure + ", and " + alsaFailure + "; the tones stay silent");
      break;
    case SoundOutput::pulse:
      notice("--sound pulse: " + pulseFailure + "; the tones stay silent");
      break;
    case SoundOutput::alsa:
      notice("--sound alsa: " + alsaFailure + "; the tones stay silent");
      break;
    case SoundOutput::none:
      break;
  }
  return nullptr;
}

}  // namespace

std::unique_ptr<ThreadedTonePlayer> makeTonePlayer(const TonePlayerOptions& options,
                                                   const std::function<void(const std::string&)>& notice) {
  tonePeriodAt(options.tempo);  // a bad tempo fails before any file is made
  std::vector<std::unique_ptr<AudioSink>> sinks;
  if (options.wavFile) sinks.push_back(std::make_unique<WavFileSink>(*options.wavFile));
  if (options.sound != SoundOutput::none) {
    if (auto output = openSoundOutput(options, notice)) sinks.push_back(std::move(output));
  }
  std::unique_ptr<AudioSink> sink;
  if (sinks.size() == 1) {
    sink = std::move(sinks.front());
  } else if (sinks.size() > 1) {
    sink = std::make_unique<TeeSink>(std::move(sinks));
  }
  return std::make_unique<ThreadedTonePlayer>(systemClock(), options.tempo, std::move(sink));
}

}  // namespace orx
