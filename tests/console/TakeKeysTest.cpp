#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>

#include "console/TakeKeys.hpp"
#include "support/Fakes.hpp"

// The take's keys on their own: what a line entry and a one-key question are given for the keys
// pressed, and what autoplay gives on the clock.

namespace orx::testing {
namespace {

using namespace std::chrono_literals;

constexpr Key enter = Key::character(13);
constexpr Key ctrlC = Key::character(3);

// Polls like a one-key question until a key comes; the polls it took.
Key pollUntilKey(TakeKeys& take, int& polls) {
  for (polls = 1;; ++polls) {
    if (const std::optional<Key> key = take.pollKey()) return *key;
  }
}

TEST(TakeKeys, AOneKeyQuestionTakesTheFirstCharacterOnAnyKeyAndEnterForAnEmptyAnswer) {
  VirtualClock clock;
  ScriptedKeys keyboard;
  TakeKeys take(keyboard, clock, TakeScript{{"Nope", "", "Y"}});
  EXPECT_EQ(take.pollKey(), std::nullopt);  // no key pressed: no answer taken
  keyboard.press(Key::extended(extendedCode::f1));
  keyboard.press(Key::ctrlBreak());  // which the question drops, as always
  keyboard.press(Key::character('q'));
  keyboard.press(Key::character('q'));
  EXPECT_EQ(take.pollKey(), Key::character('N'));
  EXPECT_EQ(take.pollKey(), Key::ctrlBreak());
  EXPECT_EQ(take.pollKey(), enter);
  EXPECT_EQ(take.pollKey(), Key::character('Y'));
  EXPECT_EQ(take.answersLeft(), 0u);
  keyboard.press(Key::character('q'));
  EXPECT_EQ(take.pollKey(), Key::character('q'));  // the keyboard's again
}

TEST(TakeKeys, AtALineCtrlCAndCtrlBreakPassToStopTheRun) {
  VirtualClock clock;
  ScriptedKeys keyboard;
  TakeKeys take(keyboard, clock, TakeScript{{"AB"}});
  keyboard.press(ctrlC);
  keyboard.press(Key::character('x'));
  keyboard.press(Key::ctrlBreak());
  EXPECT_EQ(take.waitKey(), ctrlC);
  EXPECT_EQ(take.waitKey(), Key::character('A'));
  EXPECT_EQ(take.waitKey(), Key::ctrlBreak());
}

TEST(TakeKeys, AutoplayWaitsOnTheClockDroppingTheKeysButAStop) {
  VirtualClock clock;
  ScriptedKeys keyboard;
  TakeKeys take(keyboard, clock, TakeScript{{"AB", "N"}, false, true, 5});
  keyboard.type("zz");
  EXPECT_EQ(take.waitKey(), Key::character('A'));
  const Nanoseconds beforeLine = clock.now();
  EXPECT_GE(beforeLine, 700ms);
  EXPECT_LE(beforeLine, 1400ms);
  EXPECT_EQ(keyboard.remaining(), 0u);
  EXPECT_EQ(take.waitKey(), Key::character('B'));
  EXPECT_GE(clock.now() - beforeLine, 125ms);
  keyboard.press(ctrlC);
  const Nanoseconds stopped = clock.now();
  EXPECT_EQ(take.waitKey(), ctrlC);  // at once
  EXPECT_EQ(clock.now(), stopped);
  EXPECT_EQ(take.waitKey(), enter);

  // A one-key question polls: each poll sleeps a moment, until the key is due.
  const Nanoseconds asked = clock.now();
  int polls = 0;
  EXPECT_EQ(pollUntilKey(take, polls), Key::character('N'));
  EXPECT_GE(clock.now() - asked, 800ms);
  EXPECT_LE(clock.now() - asked, 1500ms);
  EXPECT_GT(polls, 10);
}

// A wait for a key of a limited time (the console's, while something acts beside the flow) gives
// the same keys at the same times as one without, in short pieces; the keys the take ignores are not
// keys for it.
TEST(TakeKeys, AWaitOfLimitedTimeGivesTheSameTakeInPieces) {
  for (const bool autoplay : {true, false}) {
    SCOPED_TRACE(autoplay ? "autoplay" : "the actor's keys");
    VirtualClock wholeClock;
    VirtualClock pieceClock;
    ScriptedKeys wholeKeyboard;
    ScriptedKeys pieceKeyboard;
    for (ScriptedKeys* keyboard : {&wholeKeyboard, &pieceKeyboard}) keyboard->type(autoplay ? "" : "x\x1bzy\r");
    TakeKeys whole(wholeKeyboard, wholeClock, TakeScript{{"AB"}, false, autoplay, 9});
    TakeKeys pieces(pieceKeyboard, pieceClock, TakeScript{{"AB"}, false, autoplay, 9});
    for (const Key expected : {Key::character('A'), Key::character('B'), enter}) {
      EXPECT_EQ(whole.waitKey(), expected);
      std::optional<Key> key;
      for (int piece = 0; piece < 10000 && !key; ++piece) key = pieces.waitKeyFor(7ms);
      EXPECT_EQ(key, expected);
      EXPECT_EQ(pieceClock.now(), wholeClock.now());
    }
  }
}

// The time the program takes to draw each key does not push the later keys of a line back: each is
// due on the rhythm after the one before, so a take runs the same on a busy machine.
TEST(TakeKeys, AutoplaysKeysOfALineKeepTheRhythmWhateverTheDrawingTakes) {
  const TakeScript script{{"MERCER"}, false, true, 9};
  const auto keyTimes = [&](Nanoseconds drawing) {
    VirtualClock clock;
    ScriptedKeys keyboard;
    TakeKeys take(keyboard, clock, script);
    std::vector<Nanoseconds> times;
    for (std::size_t key = 0; key <= script.answers[0].size(); ++key) {
      take.waitKey();
      times.push_back(clock.now());
      clock.advance(drawing);
    }
    return times;
  };
  EXPECT_EQ(keyTimes(3ms), keyTimes(0ms));
}

TEST(TakeKeys, TheSameSeedGivesTheSameRhythm) {
  TypistRhythm a(42);
  TypistRhythm b(42);
  TypistRhythm other(43);
  bool differs = false;
  for (int i = 0; i < 50; ++i) {
    const Nanoseconds delay = a.betweenCharacters();
    EXPECT_EQ(delay, b.betweenCharacters());
    EXPECT_GE(delay, 125ms);
    EXPECT_LE(delay, 650ms);
    differs = differs || delay != other.betweenCharacters();
  }
  EXPECT_TRUE(differs);
}

// The rhythm is the generator's own arithmetic, not a library's distribution: a seed gives these
// delays on every build, so a take recorded today repeats on the next release.
TEST(TakeKeys, ASeedsRhythmIsFixed) {
  TypistRhythm rhythm(0);
  std::vector<long long> milliseconds;
  const auto keep = [&](Nanoseconds delay) {
    milliseconds.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(delay).count());
  };
  keep(rhythm.beforeLine());
  for (int i = 0; i < 4; ++i) keep(rhythm.betweenCharacters());
  keep(rhythm.beforeEnter());
  keep(rhythm.beforeOneKey());
  EXPECT_EQ(milliseconds, (std::vector<long long>{1204, 141, 129, 175, 129, 292, 1338}));
}

}  // namespace
}  // namespace orx::testing
