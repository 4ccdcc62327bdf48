/*
 * Tests the speaker, key polling, date, command and program end against a fake clock. Tones are
 * measured in periods, and the clock read after a call tells how long that call waited.
 * Console::sound queues a tone and may wait for room, while beep waits until the queue is silent;
 * tests use it to play out what is queued. The service tests then check what running a command or
 * ending the program does to tones, cursor and screen.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "console/ToneQueue.hpp"
#include "support/Fakes.hpp"

namespace orx::testing {
namespace {

using Kind = ConsoleFailure::Kind;
const Nanoseconds period{tonePeriodNanoseconds};

Nanoseconds periods(int count) { return count * period; }

struct ToneCall {
  int frequency;
  double durationTicks;
};

// Makes the calls in a row from silence and gives the time at which each returned.
std::vector<Nanoseconds> soundInARow(ConsoleRig& rig, const std::vector<ToneCall>& calls) {
  std::vector<Nanoseconds> returned;
  for (const ToneCall& call : calls) {
    // The clock is read directly after the call, so a later time than before means that the call
    // waited.
    rig.console.sound(call.frequency, call.durationTicks);
    returned.push_back(rig.clock.now());
  }
  return returned;
}

TEST(Speaker, TonesPlayBackToBackAndCallsRunTwoAhead) {
  // 20 ticks last 660 periods and 1 tick 33. The first two calls return at once, one tone playing
  // and one waiting. The third returns at 659, one period before the first tone ends, since that
  // is when the queue has room. The tones themselves follow without a gap, at 0, 660 and 693.
  ConsoleRig rig;
  EXPECT_EQ(soundInARow(rig, {{98, 20}, {700, 1}, {9000, 1}}),
            (std::vector<Nanoseconds>{periods(0), periods(0), periods(659)}));
  rig.tones.waitForSilence();
  EXPECT_EQ(rig.clock.now(), periods(660 + 33 + 33));
  const auto& history = rig.tones.history();
  ASSERT_EQ(history.size(), 3u);
  EXPECT_EQ(history[0].tone, (Tone{98, 660}));
  EXPECT_EQ(history[0].start, periods(0));
  EXPECT_EQ(history[1].tone, (Tone{700, 33}));
  EXPECT_EQ(history[1].start, periods(660));
  EXPECT_EQ(history[2].tone, (Tone{9000, 33}));
  EXPECT_EQ(history[2].start, periods(693));
}

TEST(Speaker, ThirdShortToneWaitsForTheFirstToEnd) {
  ConsoleRig rig;
  EXPECT_EQ(soundInARow(rig, {{900, 3}, {900, 3}, {900, 3}}),
            (std::vector<Nanoseconds>{periods(0), periods(0), periods(98)}));
}

TEST(Speaker, CallAfterAPauseReturnsAsThePlayingToneEnds) {
  ConsoleRig rig;
  rig.console.sound(440, 3);
  // Once the tone has been playing for a while, even the second call waits until period 98, the
  // last of the 99. The next tone runs from 99 to 198, so the third call returns at 197.
  rig.clock.advance(periods(10));
  rig.console.sound(440, 3);
  EXPECT_EQ(rig.clock.now(), periods(98));
  rig.clock.advance(periods(10));
  rig.console.sound(440, 3);
  EXPECT_EQ(rig.clock.now(), periods(99 + 98));
}

TEST(Speaker, BeepAndRestWaitForTheTones) {
  ConsoleRig rig;
  rig.console.sound(700, 3);
  rig.console.beep();
  EXPECT_EQ(rig.clock.now(), periods(99));
  EXPECT_EQ(rig.display.bells, 1);

  // Frequency 0 is a rest: it makes no sound but takes its time in the queue and in the history
  // like a tone.
  rig.console.sound(0, 3);
  rig.console.beep();
  EXPECT_EQ(rig.clock.now(), periods(99 + 99));
  EXPECT_EQ(rig.tones.history().back().tone, (Tone{0, 99}));
}

TEST(Speaker, ZeroDurationSilencesAndTinyDurationPlaysNothing) {
  ConsoleRig rig;
  rig.console.sound(440, 50);
  // Duration 0 empties the queue, and the tone of 50 ticks never starts because no time has
  // passed. The frequency is not checked then, so 20 is accepted here though it is refused with a
  // longer duration. A duration of 0.01 rounds to nothing.
  rig.console.sound(440, 0);
  rig.console.sound(20, 0);
  rig.console.sound(440, 0.01);
  rig.console.beep();
  EXPECT_EQ(rig.clock.now(), periods(0));
  EXPECT_TRUE(rig.tones.history().empty());
}

TEST(Speaker, RefusedArgumentsFail) {
  // A frequency must be 0 or from 37 to 32767. Durations go from 0 to just below 65535.5, and a
  // negative one is refused however small.
  const ToneCall refused[] = {{20, 1}, {36, 1}, {-1, 1}, {32768, 1}, {40000, 1}, {440, -1}, {440, 65535.5}, {440, -0.001}};
  for (const ToneCall& call : refused) {
    ConsoleRig rig;
    try {
      rig.console.sound(call.frequency, call.durationTicks);
      ADD_FAILURE() << "accepted " << call.frequency << ", " << call.durationTicks;
    } catch (const ConsoleFailure& failure) {
      EXPECT_EQ(failure.kind(), Kind::illegalFunctionCall);
    }
  }
  ConsoleRig rig;
  rig.console.sound(37, 1);
  rig.console.sound(32767, 1);
  rig.console.beep();
  EXPECT_EQ(rig.tones.history().size(), 2u);
}

TEST(Speaker, FrequencyIsCheckedAfterTheWait) {
  ConsoleRig rig;
  rig.console.sound(98, 20);
  rig.console.sound(700, 1);
  // Two tones fill the queue, so the call waits until period 659 and then refuses the frequency.
  // The tones queued before it still play.
  EXPECT_THROW(rig.console.sound(20, 1), ConsoleFailure);
  EXPECT_EQ(rig.clock.now(), periods(659));
  rig.console.beep();
  EXPECT_EQ(rig.tones.history().size(), 2u);
}

TEST(Speaker, LongestDurationIsCappedAtTheLongestTone) {
  ConsoleRig rig;
  rig.console.sound(440, 65535.4);
  // One period has to pass for the tone to start and enter the history. The silence after it
  // spares the test the rest of the tone.
  rig.clock.advance(periods(1));
  rig.console.sound(0, 0);
  ASSERT_EQ(rig.tones.history().size(), 1u);
  EXPECT_EQ(rig.tones.history()[0].tone, (Tone{440, 65535}));
}

// A duration of d ticks is m = d * 22 rounded to the nearest whole number, played for m + m / 2
// periods (the half rounded down); 0 periods for a duration that plays nothing.
TEST(Speaker, ToneLengthFollowsTheRounding) {
  // 0.15 ticks give 3.3, rounded to 3, and 3 + 1 = 4 periods. 0.03 gives 0.66, rounded to 1, whose
  // half is 0, so 1 period. 0.02 gives 0.44, rounded to 0, and nothing plays.
  const std::pair<double, std::uint32_t> cases[] = {
      {1, 33}, {3, 99}, {50, 1650}, {0.5, 16}, {0.15, 4}, {0.1, 3}, {0.03, 1}, {0.02, 0},
  };
  for (const auto& [durationTicks, expectedPeriods] : cases) {
    ConsoleRig rig;
    rig.console.sound(440, durationTicks);
    rig.console.beep();
    EXPECT_EQ(rig.clock.now(), periods(static_cast<int>(expectedPeriods))) << durationTicks;
    if (expectedPeriods == 0) {
      EXPECT_TRUE(rig.tones.history().empty()) << durationTicks;
    } else {
      ASSERT_EQ(rig.tones.history().size(), 1u) << durationTicks;
      EXPECT_EQ(rig.tones.history()[0].tone, (Tone{440, expectedPeriods})) << durationTicks;
    }
  }
}

TEST(Speaker, QuantisedFrequencyFollowsTheTimerDivisor) {
  // The timer divides 1193182 Hz by a whole number, rounded down: 9000 asks for 132.57, gets 132
  // and sounds at 9039.26 Hz. Rounding to the nearest would give 133 and a lower tone.
  EXPECT_NEAR(quantisedFrequency(9000), 9039.26, 0.01);
  EXPECT_NEAR(quantisedFrequency(98), 98.0026, 0.0001);
  EXPECT_NEAR(quantisedFrequency(1193180), 1193182.0, 0.5);
}

TEST(ToneQueue, ZeroLengthToneIsNotQueued) {
  ToneQueue queue;
  queue.enqueue(Tone{440, 0});
  EXPECT_TRUE(queue.silent());
  queue.enqueue(Tone{440, 2});
  // The first tick starts the tone without using up a period, so 2 are left. Room appears when one
  // period remains, which is why waiting calls return one period before a tone ends.
  queue.tick();
  EXPECT_EQ(queue.periodsLeft(), 2u);
  EXPECT_FALSE(queue.hasRoom());
  queue.tick();
  EXPECT_TRUE(queue.hasRoom());
  queue.tick();
  EXPECT_TRUE(queue.silent());
}

struct PollCase {
  const char* name;
  std::vector<Key> pressed;
  std::string result;
  std::size_t left;  // keys still waiting afterwards
};

TEST(PollKey, ResultsForEachKind) {
  // A character gives one byte, an extended key a zero byte followed by its code. Character 255
  // comes in the two-byte form too. Breaks are skipped, and the key behind them is returned by the
  // same call. The strings with a zero byte need their length given, or they would end at it.
  const PollCase cases[] = {
      {"noKey", {}, "", 0},
      {"letter", {Key::character('y')}, "y", 0},
      {"oneKeyPerCall", {Key::character('N'), Key::character('n')}, "N", 1},
      {"ctrlCGoesOn", {Key::character(3)}, "\x03", 0},
      {"enter", {Key::character(13)}, "\r", 0},
      {"highGlyph", {Key::character(254)}, "\xfe", 0},
      {"code255", {Key::character(255)}, std::string("\0\xff", 2), 0},
      {"up", {Key::extended(extendedCode::up)}, std::string("\0\x48", 2), 0},
      {"f11", {Key::extended(extendedCode::f11)}, std::string("\0\x85", 2), 0},
      {"breakAlone", {Key::ctrlBreak()}, "", 0},
      {"breakThenKey", {Key::ctrlBreak(), Key::character('Y')}, "Y", 0},
      {"breaksThenKey", {Key::ctrlBreak(), Key::ctrlBreak(), Key::character('Y'), Key::character('n')}, "Y", 1},
  };
  for (const PollCase& c : cases) {
    ConsoleRig rig;
    rig.console.clearScreen();
    const CellGrid before = rig.console.grid();
    for (Key key : c.pressed) rig.keys.press(key);
    EXPECT_EQ(rig.console.pollKey(), c.result) << c.name;
    EXPECT_EQ(rig.keys.remaining(), c.left) << c.name;
    // Polling echoes nothing. It shows the screen once per call, with the cursor hidden, even when
    // no key waits.
    EXPECT_EQ(rig.console.grid(), before) << c.name;
    EXPECT_EQ(rig.display.lastCursor.shape, CursorShape::hidden) << c.name;
    EXPECT_EQ(rig.display.updates, 1) << c.name;
  }
}

TEST(Services, CurrentDateIsMonthDayYear) {
  const std::pair<CalendarDate, const char*> cases[] = {
      {{2024, 3, 5}, "03-05-2024"}, {{1990, 1, 1}, "01-01-1990"}, {{2099, 12, 31}, "12-31-2099"}};
  for (const auto& [date, text] : cases) {
    ConsoleRig rig;
    rig.date.date = date;
    EXPECT_EQ(rig.console.currentDate(), text);
  }
}

TEST(Services, RunCommandChecksLengthAndSilencesTones) {
  ConsoleRig rig;
  Console& console = rig.console;
  // A command line may have 124 characters; a longer one fails before the command starts.
  EXPECT_THROW(console.runCommand(std::string(125, 'x')), ConsoleFailure);
  EXPECT_TRUE(rig.commands.commandLines.empty());

  console.sound(440, 50);
  console.locate(7, 12);
  console.runCommand(std::string(124, 'x'));
  ASSERT_EQ(rig.commands.commandLines.size(), 1u);
  EXPECT_EQ(rig.commands.commandLines[0], std::string(124, 'x'));
  EXPECT_EQ(rig.display.lastCursor, (CursorView{{7, 12}, CursorShape::underline}));
  EXPECT_EQ(cursorOf(console), (ScreenPosition{7, 12}));
  const Nanoseconds ran = rig.clock.now();
  console.beep();
  // The 50 ticks of tone were cut off by the command, so beep finds silence and the clock stands
  // still.
  EXPECT_EQ(rig.clock.now(), ran);
}

TEST(Services, RunCommandTakesOverTheCursorAndScrollsFromRow25) {
  ConsoleRig rig;
  Console& console = rig.console;
  console.clearScreen();
  console.locate(24, 1);
  console.printLine("LAST");  // scrolls: LAST stands on row 23
  // A command may leave the cursor on row 25, outside the text area. The console then scrolls once
  // and goes on at row 24, column 1, which lifts LAST from row 23 to 22.
  rig.commands.leavesCursorAt = ScreenPosition{25, 10};
  console.runCommand("DIR");
  EXPECT_EQ(cursorOf(console), (ScreenPosition{24, 1}));
  EXPECT_EQ(rowText(console.grid(), 22, 1, 4), "LAST");

  rig.commands.leavesCursorAt = ScreenPosition{3, 40};
  // An empty command line is still passed on, and a cursor left inside the text area is taken over
  // as it is.
  console.runCommand("");
  EXPECT_EQ(cursorOf(console), (ScreenPosition{3, 40}));
  EXPECT_EQ(rig.commands.commandLines.back(), "");
}

TEST(Services, RunCommandPassesStartFailuresOn) {
  ConsoleRig rig;
  rig.commands.failWith = Kind::outOfMemory;
  try {
    rig.console.runCommand("DIR");
    ADD_FAILURE() << "ran";
  } catch (const ConsoleFailure& failure) {
    // The kind of the failure reaches the caller unchanged.
    EXPECT_EQ(failure.kind(), Kind::outOfMemory);
  }
}

TEST(Services, EndProgramClosesSilencesHidesKeyLineAndKeepsTheScreen) {
  ConsoleRig rig;
  Console& console = rig.console;
  console.setColors(14, 4, 4);
  console.clearScreen();
  rig.keys.press(Key::character(20));  // Ctrl+T: the key line on
  // An empty line supplies the Enter that ends the entry.
  rig.keys.line("");
  console.readLine("", true);
  console.printLine("KEEP");
  console.sound(440, 50);
  const CellGrid before = console.grid();

  EXPECT_THROW(console.endProgram(), ProgramEnded);
  EXPECT_EQ(rig.recordFilesClosed, 1);
  EXPECT_FALSE(console.state().keyLineShown);
  for (int column = 1; column <= screenColumns; ++column) {
    // Row 25 is blanked in 0x07, not in the 0x4E set above, while rows 1 to 24 keep their text.
    ASSERT_EQ(console.grid().at(25, column), (ScreenCell{' ', 0x07}));
  }
  for (int row = 1; row <= 24; ++row) EXPECT_EQ(rowText(console.grid(), row), rowText(before, row));
  EXPECT_EQ(rig.display.lastCursor.shape, CursorShape::hidden);
  // The final grid must have reached the display too, since no later call would show it.
  EXPECT_EQ(rig.display.lastGrid, console.grid());
  const Nanoseconds ended = rig.clock.now();
  rig.tones.waitForSilence();
  EXPECT_EQ(rig.clock.now(), ended);
}

TEST(Services, WaitUntilShowsTheScreenThenSleeps) {
  ConsoleRig rig;
  rig.console.printLine("SHOWN");
  // The argument is a point in time, not a length. The fake clock starts at 0, so the two agree
  // here.
  rig.console.waitUntil(std::chrono::milliseconds(20));
  EXPECT_EQ(rig.console.now(), std::chrono::milliseconds(20));
  EXPECT_EQ(rowText(rig.display.lastGrid, 1, 1, 5), "SHOWN");
}

}  // namespace
}  // namespace orx::testing
