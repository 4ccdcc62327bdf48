/*
 * Checks that the text of an asciicast version 2 file is parsed into timed output, tones and
 * border colours, that faulty text is refused with an error giving the file and the line, and that
 * tones become samples of sound. The parser tests work on text in memory, and the file name passed
 * with it shows up in the messages. The tone test builds its tones by hand, so it does not depend
 * on the parser.
 */
#include "footage/Recording.hpp"

#include <gtest/gtest.h>

#include <string>

#include "console/posix/SquareWave.hpp"
#include "footage/ToneTrack.hpp"

namespace orx {
namespace {

const std::string header = "{\"version\": 2, \"width\": 80, \"height\": 25}\n";

TEST(Recording, ReadsOutputAndTonesAndPassesOverOtherEvents) {
  const Recording recording = parseRecording(header +
                                                 "[0.5, \"o\", \"\\u001b[2JA\\u00e9\"]\n"
                                                 "[0.75, \"m\", \"a marker\"]\n"
                                                 "[1.0, \"tone\", \"700 0.25\"]\n"
                                                 "[1.0, \"border\", \"4\"]\n",
                                             "take.cast");
  ASSERT_EQ(recording.output.size(), 1u);
  EXPECT_EQ(recording.output[0].bytes, "\x1b[2JA\xC3\xA9");
  ASSERT_EQ(recording.tones.size(), 1u);
  EXPECT_EQ(recording.tones[0].frequency, 700);
  EXPECT_DOUBLE_EQ(recording.tones[0].length, 0.25);
  // The tone begins at 1.0 and lasts 0.25, so the recording runs to 1.25, past the time of its
  // last event.
  EXPECT_DOUBLE_EQ(recording.duration(), 1.25);
  ASSERT_EQ(recording.borders.size(), 1u);
  EXPECT_EQ(recording.borders[0].colour, 4);
}

TEST(Recording, AFaultNamesTheFileAndTheLine) {
  struct Case {
    std::string text;
    std::string message;
  };
  for (const Case& c : {Case{"", "take.cast: empty, not an asciicast file"},
                        Case{"{\"version\": 1}\n", "take.cast:1: not the header of an asciicast version 2 file"},
                        Case{header + "[1, \"o\"]\n", "take.cast:2: not an event [TIME, TYPE, DATA]"},
                        Case{header + "[2, \"o\", \"\"]\n[1, \"o\", \"\"]\n", "take.cast:3: an event's time goes back"},
                        Case{header + "[1, \"tone\", \"loud\"]\n",
                             "take.cast:2: a tone event's data is \"FREQUENCY LENGTH\""},
                        Case{header + "[1, \"border\", \"16\"]\n",
                             "take.cast:2: a border event's data is a colour number, 0 to 15"},
                        Case{header + "[1, \"o\", \"\n", "take.cast:2: not a line of JSON"}}) {
    try {
      // A normal return is the failure here; an exception of another type is not caught and fails
      // the test too.
      parseRecording(c.text, "take.cast");
      ADD_FAILURE() << "read: " << c.text;
    } catch (const RecordingError& error) {
      EXPECT_EQ(error.what(), c.message);
    }
  }
}

TEST(ToneTrack, ATonePlaysFromItsTimeForItsLengthAndOneUnderWayAtTheStartIsHeard) {
  // The third tone, of frequency 0, cuts off the second, which would otherwise last until 11.5.
  const std::vector<RecordedTone> tones = {{0.5, 700, 0.5}, {1.5, 400, 10.0}, {1.75, 0, 0.0}};
  const std::vector<std::int16_t> track = toneTrack(tones, 0.0, 2.0);
  ASSERT_EQ(track.size(), 2u * speakerSampleRate);
  const auto part = [&track](double from, double to) {
    return std::span<const std::int16_t>(track).subspan(static_cast<std::size_t>(from * speakerSampleRate),
                                                       static_cast<std::size_t>((to - from) * speakerSampleRate));
  };
  // Each window starts 0.05 seconds after a tone begins or ends, so the edges are not measured.
  EXPECT_GT(componentAmplitude(part(0.55, 0.95), 700), 3000);
  EXPECT_LT(componentAmplitude(part(1.05, 1.45), 700), 10);
  EXPECT_GT(componentAmplitude(part(1.55, 1.7), 400), 3000);
  EXPECT_LT(componentAmplitude(part(1.8, 2.0), 400), 10);
  const std::vector<std::int16_t> late = toneTrack(tones, 1.6, 1.7);
  EXPECT_GT(componentAmplitude(late, 400), 3000);
}

}  // namespace
}  // namespace orx
