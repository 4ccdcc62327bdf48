// orxterm's tones through a real sound server: a PulseAudio daemon of the test's own with a null
// sink, whose monitor is recorded while orxterm plays the dialling, the carrier and the intrusion
// alarm at their real speed. The recording is cut into tones by their waves' zero crossings.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "PtySession.hpp"
#include "support/PulseServer.hpp"
#include "support/TempDirectory.hpp"

namespace orx::testing {
namespace {

using namespace std::chrono_literals;

// A tone as heard: its pitch and how long it lasted.
struct HeardTone {
  double start = 0;  // seconds into the recording
  double frequency = 0;
  double seconds = 0;  // how long it sounded
  double span = 0;     // from its start to its end, gaps included
};

std::ostream& operator<<(std::ostream& out, const HeardTone& tone) {
  out << tone.frequency << " Hz for " << tone.seconds * 1000 << " ms";
  if (tone.span != tone.seconds) out << " over " << tone.span * 1000 << " ms";
  return out;
}

// The pitch of a PC speaker tone: waves of a whole number of the timer's cycles.
double speakerPitch(int frequency) { return 1'193'182.0 / std::floor(1'193'180.0 / frequency); }
// A tone of n clock ticks lasts 33 n tone periods.
double tickSeconds(int ticks) { return 33.0 * ticks * 2048 / 1'193'182.0; }

struct ExpectedTone {
  int frequency;
  int ticks;
};

// The connection's tones: the dial tone, eleven digits with the high gap tone between them, the
// carrier's two whistles and its three short tones, which sound as one.
std::vector<ExpectedTone> connectionTones() {
  std::vector<ExpectedTone> tones{{98, 20}};
  const int digits[] = {700, 650, 800, 900, 750, 950, 600, 750, 900, 950, 700};
  for (const int digit : digits) {
    if (tones.size() > 1) tones.push_back({9000, 1});
    tones.push_back({digit, 1});
  }
  tones.insert(tones.end(), {{3000, 40}, {2500, 50}, {900, 9}});
  return tones;
}

// The alarm: seven times red with 700 Hz and black with 400 Hz, three ticks each.
std::vector<ExpectedTone> alarmTones() {
  std::vector<ExpectedTone> tones;
  for (int cycle = 0; cycle < 7; ++cycle) tones.insert(tones.end(), {{700, 3}, {400, 3}});
  return tones;
}

// The times (in samples, interpolated) where the wave crosses zero from one side to the other; a
// crossing counts once the wave has gone past `threshold` on the new side, so that silence and its
// rounding dust have none.
std::vector<double> zeroCrossings(const std::vector<std::int16_t>& samples) {
  constexpr int threshold = 1000;
  std::vector<double> crossings;
  int side = 0;
  double lastZero = 0;
  for (std::size_t i = 1; i < samples.size(); ++i) {
    const double before = samples[i - 1];
    const double now = samples[i];
    if ((before <= 0 && now > 0) || (before >= 0 && now < 0)) lastZero = static_cast<double>(i - 1) + before / (before - now);
    const int reached = now > threshold ? 1 : now < -threshold ? -1 : 0;
    if (reached == 0 || reached == side) continue;
    if (side != 0) crossings.push_back(lastZero);
    side = reached;
  }
  return crossings;
}

// Cuts the samples into tones: runs of half waves of the same length. A half wave longer than 25 ms
// is a silence (the lowest tone's is 5 ms); the half waves where one tone turns into the next belong
// to neither.
std::vector<HeardTone> tonesIn(const std::vector<std::int16_t>& samples, int sampleRate) {
  const std::vector<double> crossings = zeroCrossings(samples);
  std::vector<HeardTone> tones;
  const auto close = [&](std::size_t first, std::size_t last) {
    if (last < first + 4) return;
    const double span = crossings[last] - crossings[first];
    const double halfWave = span / static_cast<double>(last - first);
    const double frequency = sampleRate / (2 * halfWave);
    const double start = (crossings[first] - halfWave / 2) / sampleRate;
    const double seconds = (span + halfWave) / sampleRate;
    // A busy machine may let the server's buffer run empty for a moment, which cuts a tone in two
    // with a short gap: the two parts count as one. The server either plays the late samples after
    // the gap (the parts hold the whole tone) or skips as many as the gap lasted (the span does).
    if (!tones.empty() && std::abs(tones.back().frequency - frequency) < 0.005 * frequency &&
        start - (tones.back().start + tones.back().span) < 0.030) {
      std::cout << "a tone of " << frequency << " Hz cut at " << start << " s: the sound server ran short\n";
      tones.back().seconds += seconds;
      tones.back().span = start + seconds - tones.back().start;
      return;
    }
    tones.push_back({start, frequency, seconds, seconds});
  };
  std::size_t first = 0;
  for (std::size_t i = 1; i < crossings.size(); ++i) {
    const double half = crossings[i] - crossings[i - 1];
    if (half > sampleRate / 40.0) {
      close(first, i - 1);
      first = i;
    } else if (i >= first + 2) {
      const double previous = crossings[i - 1] - crossings[i - 2];
      if (std::abs(half - previous) > 0.03 * previous + 0.3) {
        close(first, i - 1);
        first = i;
      }
    }
  }
  if (!crossings.empty()) close(first, crossings.size() - 1);
  return tones;
}

void expectTones(const std::vector<HeardTone>& heard, const std::vector<ExpectedTone>& expected) {
  ASSERT_EQ(heard.size(), expected.size()) << ::testing::PrintToString(heard);
  for (std::size_t i = 0; i < heard.size(); ++i) {
    SCOPED_TRACE("tone " + std::to_string(i) + ": " + ::testing::PrintToString(heard[i]));
    const double pitch = speakerPitch(expected[i].frequency);
    EXPECT_NEAR(heard[i].frequency, pitch, pitch * 0.01);
    // The first and last half wave of a tone are cut by its neighbours, and a server that ran short
    // on a busy machine plays a part late: a few milliseconds either way.
    const double length = tickSeconds(expected[i].ticks);
    const double margin = std::max(0.012, 1.5 / pitch + 0.001);
    EXPECT_GE(length, heard[i].seconds - margin);
    EXPECT_LE(length, heard[i].span + margin);
  }
}

class SoundServer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!PulseServer::available()) GTEST_SKIP() << "needs pulseaudio and parec (packages pulseaudio, pulseaudio-utils)";
    for (const char* file : {"USR.SCR", "MERCER.DAT", "MERCER.HST", "ALARM.DAT"}) {
      std::filesystem::copy_file(std::filesystem::path(ORX_SOURCE_DIR) / "demo" / file, data_.path() / file);
    }
  }
  static void answer(PtySession& session, std::string_view text, std::string_view keys) {
    ASSERT_TRUE(session.waitForText(text, 30s)) << "never shown: " << text << "\n" << session.screenText();
    session.write(keys);
  }
  TempDirectory data_;
};

TEST_F(SoundServer, PlaysTheDiallingAndTheAlarmInOrderAtTheirPitchesAndLengthsAndNothingBetween) {
  PulseServer server;
  server.startRecording();
  // Passes long enough that the standby pause after the alarm outlasts its last two tones, which the
  // end of the program would cut short.
  PtySession session({ORXTERM_BINARY, {"--pass-delay", "300", "--sound", "pulse"}, data_.path(),
                      server.clientEnvironment()});
  ASSERT_NO_FATAL_FAILURE(answer(session, "ENTER YOUR ACCESS CODE:", "9\r"));
  ASSERT_NO_FATAL_FAILURE(answer(session, "Enter Subjects last name:", "MERCER\r"));
  ASSERT_NO_FATAL_FAILURE(answer(session, "Enter Subjects First Name and MI:", "ADA\r"));
  ASSERT_NO_FATAL_FAILURE(answer(session, "Enter Subjects Social Security Number:", "1\r"));
  ASSERT_NO_FATAL_FAILURE(answer(session, "Do you require Personal History (Y/N)?", "Y"));
  // The flow is silent at this question: a second of it is recorded too.
  ASSERT_NO_FATAL_FAILURE(answer(session, "ENTER SPECIAL ACCESS CODE:", ""));
  std::this_thread::sleep_for(1s);
  session.write("8\r");
  EXPECT_EQ(session.waitForExit(60s), 0) << session.screenText();
  std::this_thread::sleep_for(300ms);  // the server's buffer plays out
  const std::vector<std::int16_t> recording = server.stopRecording();
  EXPECT_THAT(session.output(), ::testing::Not(::testing::HasSubstr("the tones stay silent")));

  std::vector<ExpectedTone> expected = connectionTones();
  const std::vector<ExpectedTone> alarm = alarmTones();
  expected.insert(expected.end(), alarm.begin(), alarm.end());
  // Any sound while the flow waits (or after the end) would be a tone more than these.
  expectTones(tonesIn(recording, PulseServer::sampleRate), expected);
}

TEST_F(SoundServer, PulseWithNoServerSaysSoAndTheRunGoesOnInSilence) {
  const TempDirectory nowhere;
  PtySession session({ORXTERM_BINARY, {"--fast", "--sound", "pulse"}, data_.path(),
                      {{"PULSE_SERVER", "unix:" + (nowhere.path() / "no-server").string()},
                       {"PULSE_RUNTIME_PATH", nowhere.path().string()}}});
  EXPECT_TRUE(session.waitForText("ENTER YOUR ACCESS CODE:", 30s)) << session.screenText();
  EXPECT_THAT(session.output(), ::testing::HasSubstr("orxterm: --sound pulse: no PulseAudio server answers ("));
  EXPECT_THAT(session.output(), ::testing::HasSubstr("); the tones stay silent\r\n"));
  session.write("\x03");
}

}  // namespace
}  // namespace orx::testing
