#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "console/Platform.hpp"
#include "console/ToneQueue.hpp"
#include "console/posix/AudioSink.hpp"
#include "console/posix/SoundOutput.hpp"
#include "console/posix/SquareWave.hpp"

namespace orx {

// The speaker's tone player on its own thread, which keeps the clock of one tone period with absolute
// deadlines (start + n * period, so a long tone does not drift) and advances the ToneQueue. The waits
// of the flow block on a condition variable over the same mutex.
//
// With an audio sink, the period thread records when the speaker changes pitch (a timeline of
// samples), and a second thread renders that timeline into samples and hands them to the sink. The
// timing of the tones comes from the period clock alone, never from the sink.
class ThreadedTonePlayer : public TonePlayer {
 public:
  // `tempo` divides the tone period: 2 plays everything twice as fast. Throws std::invalid_argument
  // for a tempo that is not a positive number. Without a sink the player is silent.
  ThreadedTonePlayer(Clock& clock, double tempo, std::unique_ptr<AudioSink> sink = nullptr);
  ~ThreadedTonePlayer() override;
  ThreadedTonePlayer(const ThreadedTonePlayer&) = delete;
  ThreadedTonePlayer& operator=(const ThreadedTonePlayer&) = delete;

  void waitForRoom() override;
  void enqueue(Tone tone) override;
  void waitForSilence() override;
  void silence() override;

  // Who is told of each change of the speaker, on the player's threads and under its lock (so it must
  // not call the player): from `start` (the clock's time) the speaker sounds `frequency` (0: silence)
  // for `length` at the most, a later change cutting it short. `{}` removes it.
  using SpeakerListener = std::function<void(int frequency, Nanoseconds start, Nanoseconds length)>;
  void listenToSpeaker(SpeakerListener listener);

  // Stops the player and closes its sound output. Throws std::runtime_error when the output failed
  // (a WAV file that could not be written). The destructor does the same without throwing.
  void close();

 private:
  void runPeriods();
  void runAudio();
  // The speaker sample at this time of the clock.
  std::int64_t sampleAt(Nanoseconds time) const;
  // Samples before this one can change no more.
  std::int64_t settledSample(Nanoseconds now) const;
  Nanoseconds tickTime(std::uint64_t tick) const;
  void changeSpeaker(int frequency, Nanoseconds at, std::uint32_t periods = 0);
  void stopThreads();

  Clock& clock_;
  const double periodNanoseconds_;
  const Nanoseconds origin_;
  std::unique_ptr<AudioSink> sink_;

  std::mutex mutex_;
  std::condition_variable changed_;     // the queue, the run or stopping_ changed
  std::condition_variable audioWake_;   // the audio thread may stop waiting for samples
  ToneQueue queue_;
  bool running_ = false;                // the period thread is counting periods
  std::uint64_t run_ = 0;               // counts the runs, so a stale deadline is recognised
  Nanoseconds runStart_{0};
  std::uint64_t ticksInRun_ = 0;
  int speakerFrequency_ = 0;
  std::vector<SpeakerChange> timeline_;  // changes not yet taken by the audio thread
  SpeakerListener listener_;
  bool stopping_ = false;
  std::optional<std::string> outputFailure_;

  std::thread periodThread_;
  std::thread audioThread_;
};

struct TonePlayerOptions {
  SoundOutput sound = SoundOutput::automatic;
  std::optional<std::string> wavFile;
  double tempo = 1.0;
  std::string alsaDevice = "default";
};

// The program's tone player on the system clock: sound through the output chosen, and into the WAV
// file when one is named. When sound was asked for and none can be had, the tones keep their timing
// in silence and `notice` is told why, in one line. The output is opened here, on the caller's
// thread, before the run; only the audio thread writes to it. Throws std::system_error when the WAV
// file cannot be created and std::invalid_argument for a bad tempo.
std::unique_ptr<ThreadedTonePlayer> makeTonePlayer(const TonePlayerOptions& options,
                                                   const std::function<void(const std::string&)>& notice);

}  // namespace orx
