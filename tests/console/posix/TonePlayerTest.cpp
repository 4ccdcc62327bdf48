#include "console/posix/ThreadedTonePlayer.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "console/posix/SystemClock.hpp"
#include "support/PulseServer.hpp"
#include "support/TempDirectory.hpp"

namespace orx {
namespace {

using namespace std::chrono_literals;

constexpr double period = 2048.0 * 1e9 / pitTimerHz;  // nanoseconds

// A clock that moves only when the test moves it. Its one sleeper, the period thread, is let go as
// far as the new time allows; advance() returns when it sleeps again on a later deadline.
class ManualClock : public Clock {
 public:
  Nanoseconds now() override {
    std::lock_guard lock(mutex_);
    return now_;
  }
  void sleepUntil(Nanoseconds deadline) override {
    std::unique_lock lock(mutex_);
    sleeper_ = deadline;
    moved_.notify_all();
    moved_.wait(lock, [&] { return released_ || now_ >= deadline; });
    sleeper_.reset();
  }
  void advanceTo(Nanoseconds time) {
    std::unique_lock lock(mutex_);
    now_ = time;
    moved_.notify_all();
    moved_.wait_for(lock, 10s, [&] { return sleeper_ && *sleeper_ > now_; });
  }
  // For a move after which the player falls silent and sleeps no more.
  void jumpTo(Nanoseconds time) {
    std::lock_guard lock(mutex_);
    now_ = time;
    moved_.notify_all();
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    moved_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable moved_;
  Nanoseconds now_{1'000'000'000};
  std::optional<Nanoseconds> sleeper_;
  bool released_ = false;
};

// The player on a manual clock. A run of the player begins half a period after its first tone is
// queued; tick(n) is a quarter period after the run's tick n.
class TonePlayerTest : public ::testing::Test {
 protected:
  ~TonePlayerTest() override {
    clock.release();
    player.reset();
  }

  void startRun(Tone first) {
    runStart = clock.now() + Nanoseconds(std::llround(period / 2));
    player->enqueue(first);
  }
  Nanoseconds tick(double n) const { return runStart + Nanoseconds(std::llround((n + 0.25) * period)); }

  // The wait returns while the clock stands still.
  void expectWaitEndsAtOnce(const std::function<void()>& wait) {
    auto waiting = std::async(std::launch::async, wait);
    EXPECT_EQ(waiting.wait_for(10s), std::future_status::ready) << "waits for the clock";
    releaseWaiter(waiting);
  }

  // After a failed wait: silence lets every wait end, so the test can go on to its end.
  void releaseWaiter(std::future<void>& waiting) {
    if (waiting.wait_for(0s) != std::future_status::ready) player->silence();
  }

  // The wait blocks through the tick before `tick`, and returns at it.
  void expectWaitEndsAtTick(const std::function<void()>& wait, int endTick, bool playerFallsSilent = false) {
    auto waiting = std::async(std::launch::async, wait);
    clock.advanceTo(tick(endTick - 1));
    EXPECT_EQ(waiting.wait_for(20ms), std::future_status::timeout) << "returned before tick " << endTick;
    if (playerFallsSilent) {
      clock.jumpTo(tick(endTick));
    } else {
      clock.advanceTo(tick(endTick));
    }
    EXPECT_EQ(waiting.wait_for(10s), std::future_status::ready) << "still waiting at tick " << endTick;
    releaseWaiter(waiting);
  }

  ManualClock clock;
  std::optional<ThreadedTonePlayer> player{std::in_place, clock, 1.0};
  Nanoseconds runStart{0};
};

TEST_F(TonePlayerTest, CallsRunUpToTwoTonesAheadAndWaitForTheLastPeriodOfTheToneBefore) {
  expectWaitEndsAtOnce([&] { player->waitForRoom(); });
  startRun({98, 100});
  // Nothing plays yet: the second call finds room at once.
  expectWaitEndsAtOnce([&] { player->waitForRoom(); });
  player->enqueue({0, 33});
  // Two tones: room comes when the first reaches its last period (tick 99 of 100).
  expectWaitEndsAtTick([&] { player->waitForRoom(); }, 99);
  player->enqueue({9000, 33});
  // The rest started at tick 100 and holds the queue like a tone: its last period begins at tick 132.
  expectWaitEndsAtTick([&] { player->waitForRoom(); }, 132);
  // All three play back to back: silence at tick 100 + 33 + 33.
  expectWaitEndsAtTick([&] { player->waitForSilence(); }, 166, true);
  expectWaitEndsAtOnce([&] { player->waitForRoom(); });
}

TEST_F(TonePlayerTest, SilenceCutsTheToneShortAndTheNextToneStartsANewRun) {
  startRun({440, 1000});
  player->enqueue({700, 10});
  clock.advanceTo(tick(10));
  player->silence();
  expectWaitEndsAtOnce([&] { player->waitForSilence(); });
  expectWaitEndsAtOnce([&] { player->waitForRoom(); });
  startRun({440, 5});
  expectWaitEndsAtTick([&] { player->waitForSilence(); }, 5, true);
  player->close();
  player->enqueue({440, 5});
  expectWaitEndsAtOnce([&] { player->waitForSilence(); });
}

TEST_F(TonePlayerTest, TheSpeakerListenerHearsEachToneAtItsTickWithItsLengthAndTheSilenceAfter) {
  struct Change {
    int frequency;
    Nanoseconds start;
    Nanoseconds length;
    bool operator==(const Change&) const = default;
  };
  std::vector<Change> heard;
  player->listenToSpeaker([&heard](int frequency, Nanoseconds start, Nanoseconds length) {
    heard.push_back({frequency, start, length});
  });
  startRun({700, 10});
  player->enqueue({400, 5});
  expectWaitEndsAtTick([&] { player->waitForSilence(); }, 15, true);
  const auto at = [this](int tick) { return runStart + Nanoseconds(std::llround(tick * period)); };
  const auto periods = [](int count) { return Nanoseconds(std::llround(count * period)); };
  EXPECT_EQ(heard, (std::vector<Change>{{700, at(0), periods(10)}, {400, at(10), periods(5)}, {0, at(15), {}}}));
  player->listenToSpeaker({});
}

TEST_F(TonePlayerTest, ATempoOfTwoHalvesThePeriod) {
  player.emplace(clock, 2.0);
  runStart = clock.now() + Nanoseconds(std::llround(period / 4));
  player->enqueue({440, 100});
  auto waiting = std::async(std::launch::async, [&] { player->waitForSilence(); });
  clock.advanceTo(runStart + Nanoseconds(std::llround(99.5 * period / 2)));
  EXPECT_EQ(waiting.wait_for(20ms), std::future_status::timeout);
  clock.jumpTo(runStart + Nanoseconds(std::llround(100.5 * period / 2)));
  EXPECT_EQ(waiting.wait_for(10s), std::future_status::ready);
}

TEST(ThreadedTonePlayerTest, RefusesATempoThatIsNoPositiveNumber) {
  for (double tempo : {0.0, -1.0, std::nan(""), 1e9}) {
    EXPECT_THROW(ThreadedTonePlayer(systemClock(), tempo), std::invalid_argument) << tempo;
  }
}

// On the real clock: the tones last their periods and start half a period after being queued. The
// upper bounds are generous, for a loaded machine; the bench measures the real figures.
TEST(ThreadedTonePlayerTest, OnTheSystemClockTonesLastTheirPeriods) {
  struct Case {
    double tempo;
    std::uint32_t periods;
  };
  for (const Case& test : {Case{1.0, 1}, Case{1.0, 583}, Case{2.0, 583}}) {
    ThreadedTonePlayer player(systemClock(), test.tempo);
    const Nanoseconds expected(std::llround((test.periods + 0.5) * period / test.tempo));
    const Nanoseconds start = systemClock().now();
    player.enqueue({440, test.periods});
    player.waitForSilence();
    const Nanoseconds elapsed = systemClock().now() - start;
    EXPECT_GE(elapsed, expected - 1us) << test.periods << " periods at tempo " << test.tempo;
    EXPECT_LT(elapsed, expected + 250ms) << test.periods << " periods at tempo " << test.tempo;
  }
}

std::vector<std::int16_t> wavSamples(const std::string& bytes) {
  std::vector<std::int16_t> samples;
  for (std::size_t at = 44; at + 1 < bytes.size(); at += 2) {
    samples.push_back(static_cast<std::int16_t>(static_cast<unsigned char>(bytes[at]) |
                                                static_cast<unsigned char>(bytes[at + 1]) << 8));
  }
  return samples;
}

double loudestIn(const std::vector<std::int16_t>& samples, double from, double to) {
  double loudest = 0;
  for (auto i = static_cast<std::size_t>(from); i < static_cast<std::size_t>(to) && i < samples.size(); ++i) {
    loudest = std::max(loudest, std::abs(static_cast<double>(samples[i])));
  }
  return loudest;
}

void noNotice(const std::string&) {}

// The WAV file holds the speaker from its first tone on, the rest as silence, in the tones' lengths.
TEST(ThreadedTonePlayerTest, WritesTheSpeakerToAWavFileWithoutASoundDevice) {
  testing::TempDirectory folder;
  const auto path = folder.path() / "speaker.wav";
  auto player = makeTonePlayer({.sound = SoundOutput::none, .wavFile = path.string(), .tempo = 1.0}, noNotice);
  player->enqueue({440, 200});
  player->enqueue({0, 100});
  player->enqueue({880, 100});
  player->waitForSilence();
  player->close();
  const std::vector<std::int16_t> samples = wavSamples(folder.read("speaker.wav"));
  const double periodSamples = period * speakerSampleRate / 1e9;
  const double margin = 2 * SquareWave::kernelTaps;
  ASSERT_GE(samples.size(), 400 * periodSamples);
  EXPECT_LT(samples.size(), 400 * periodSamples + speakerSampleRate);
  EXPECT_GT(loudestIn(samples, margin, 200 * periodSamples - margin), SquareWave::amplitude * 0.9);
  EXPECT_EQ(loudestIn(samples, 200 * periodSamples + margin, 300 * periodSamples), 0);
  EXPECT_GT(loudestIn(samples, 300 * periodSamples + margin, 400 * periodSamples - margin), SquareWave::amplitude * 0.9);
  EXPECT_EQ(loudestIn(samples, 400 * periodSamples + margin, static_cast<double>(samples.size())), 0);
}

#ifdef ORX_HAVE_ALSA
// The null device takes every sample at once: the tones keep the period clock's time all the same,
// and the WAV file beside the device gets the same speaker.
TEST(ThreadedTonePlayerTest, PlaysOnAnAlsaDeviceAndAWavFileAndKeepsTheClocksTime) {
  ASSERT_NE(AlsaSink::open("null"), nullptr);
  testing::TempDirectory folder;
  const auto path = folder.path() / "speaker.wav";
  std::vector<std::string> notices;
  auto player = makeTonePlayer(
      {.sound = SoundOutput::alsa, .wavFile = path.string(), .tempo = 1.0, .alsaDevice = "null"},
      [&notices](const std::string& notice) { notices.push_back(notice); });
  EXPECT_THAT(notices, ::testing::IsEmpty());
  const Nanoseconds start = systemClock().now();
  player->enqueue({700, 100});
  player->waitForSilence();
  EXPECT_GE(systemClock().now() - start, Nanoseconds(std::llround(100 * period)));
  EXPECT_NO_THROW(player->close());
  const std::vector<std::int16_t> samples = wavSamples(folder.read("speaker.wav"));
  EXPECT_GE(samples.size(), 100 * period * speakerSampleRate / 1e9);
  EXPECT_GT(loudestIn(samples, 0, static_cast<double>(samples.size())), SquareWave::amplitude * 0.9);
}

TEST(ThreadedTonePlayerTest, AMissingAlsaDeviceOpensNothingAndPrintsNothing) {
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(AlsaSink::open("orxterm-no-such-device"), nullptr);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// Asked for a device that does not open, the player keeps the time in silence and says why, once.
TEST(ThreadedTonePlayerTest, AnAlsaDeviceThatDoesNotOpenIsToldInOneLineAndTheTonesKeepTheirTime) {
  std::vector<std::string> notices;
  auto player = makeTonePlayer({.sound = SoundOutput::alsa, .wavFile = {}, .tempo = 1.0, .alsaDevice = "orxterm-no-such-device"},
                               [&notices](const std::string& notice) { notices.push_back(notice); });
  EXPECT_THAT(notices, ::testing::ElementsAre(
                           "--sound alsa: the ALSA device orxterm-no-such-device cannot be opened; the tones stay silent"));
  const Nanoseconds start = systemClock().now();
  player->enqueue({700, 50});
  player->waitForSilence();
  EXPECT_GE(systemClock().now() - start, Nanoseconds(std::llround(50 * period)));
}
#endif

#if defined(ORX_HAVE_PULSE) && defined(ORX_HAVE_ALSA)
// auto takes the sound server when one answers; without one, and without the ALSA device, it says
// why in one line. The ALSA device here never opens, so a player that makes no notice used the server.
TEST(ThreadedTonePlayerTest, AutoPlaysThroughTheServerThatAnswersAndOtherwiseSaysWhyInOneLine) {
  if (!testing::PulseServer::available()) GTEST_SKIP() << "needs pulseaudio and parec";
  const TonePlayerOptions options{.sound = SoundOutput::automatic, .wavFile = {}, .tempo = 1.0,
                                  .alsaDevice = "orxterm-no-such-device"};
  std::vector<std::string> notices;
  const auto tell = [&notices](const std::string& notice) { notices.push_back(notice); };
  {
    testing::PulseServer server;
    ::setenv("PULSE_SERVER", server.serverAddress().c_str(), 1);
    server.startRecording();
    auto player = makeTonePlayer(options, tell);
    player->enqueue({1000, 100});
    player->waitForSilence();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    player->close();
    EXPECT_THAT(notices, ::testing::IsEmpty());
    const std::vector<std::int16_t> heard = server.stopRecording();
    EXPECT_GT(loudestIn(heard, 0, static_cast<double>(heard.size())), SquareWave::amplitude * 0.9);
  }
  const testing::TempDirectory nowhere;
  ::setenv("PULSE_SERVER", ("unix:" + (nowhere.path() / "no-server").string()).c_str(), 1);
  makeTonePlayer(options, tell)->close();
  ::unsetenv("PULSE_SERVER");
  EXPECT_THAT(notices, ::testing::ElementsAre(::testing::MatchesRegex(
                           "no sound output: no PulseAudio server answers \\(.+\\), and the ALSA device "
                           "orxterm-no-such-device cannot be opened; the tones stay silent")));
}
#endif

}  // namespace
}  // namespace orx
