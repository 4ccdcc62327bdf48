/*
 * Runs the alarm menu, the alarm record entry and the intrusion alarm as single calls and compares
 * the returned screen, the character grid, the state and ALARM.DAT with what is expected. Each
 * case builds a fresh rig, so files, keys, tones and clock carry nothing over from the case
 * before. Typed lines have to be queued before the call, because the screen reads them while it
 * runs. The flash test pairs the tone history with colour changes found in the recorded frames,
 * and the hold test compares clock readings of separate runs.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FlowRig.hpp"
#include "ScreenChecks.hpp"

namespace orx::testing {
namespace {

TEST(AlarmMenu, OnlyTheLetterAChoosesAlarmData) {
  struct Case {
    const char* answer;
    TerminalScreen next;
  };
  // The whole answer counts, not its first letter: "a" is taken like "A", but "Alarm" goes to
  // Statistics, as the empty answer does.
  for (const Case& c : {Case{"A", TerminalScreen::AlarmEntry}, Case{"a", TerminalScreen::AlarmEntry},
                        Case{"P", TerminalScreen::Statistics}, Case{"p", TerminalScreen::Statistics},
                        Case{"", TerminalScreen::Statistics}, Case{"Alarm", TerminalScreen::Statistics}}) {
    SCOPED_TRACE(std::string("answer '") + c.answer + "'");
    FlowRig rig;
    // The warning screen as the access code left it.
    rig.console.setColors(14, 4, 4);
    rig.console.clearScreen();
    // The old code stands at columns 35 to 39 of row 20, where the menu prompt begins. The
    // expected grid has no trace of it, so the 33-character prompt has to be written right over
    // it.
    printAt(rig.console, 20, 35, "KOBRA");
    rig.keys.line(c.answer);

    EXPECT_EQ(runAlarmMenu(rig.flow), c.next);
    EXPECT_EQ(rig.flow.state.alarmMenuAnswer, c.answer);
    ExpectedScreen screen(14, 4);
    screen.put(20, 35, std::string("(P)ersonal Data OR (A)Larm Data? ") + c.answer, 14, 4);
    expectScreen(rig.grid(), screen);
  }
}

TEST(AlarmEntry, ReplacesTheAlarmFileAndOnlyILeadsBackToTheWarning) {
  struct Case {
    const char* answer;
    TerminalScreen next;
  };
  for (const Case& c : {Case{"I", TerminalScreen::Warning}, Case{"i", TerminalScreen::Warning},
                        Case{"E", TerminalScreen::End}, Case{"e", TerminalScreen::End}, Case{"", TerminalScreen::End},
                        Case{"Input", TerminalScreen::End}}) {
    SCOPED_TRACE(std::string("answer '") + c.answer + "'");
    FlowRig rig;
    // The old record has three fields and the new one two, so a leftover "OLD THIRD" would show
    // that the file was appended to or overwritten in part.
    rig.directory.write("ALARM.DAT", recordLine({"OLD NUMBER", "OLD PLACE", "OLD THIRD"}));
    rig.console.setColors(14, 4, 4);
    rig.keys.line("(303)555-0199");
    // The comma is part of the place. The record must come out as two fields, with "DENVER, CO"
    // kept whole as the second.
    rig.keys.line("DENVER, CO");
    rig.keys.line(c.answer);

    EXPECT_EQ(runAlarmEntry(rig.flow), c.next);
    EXPECT_EQ(rig.directory.read("ALARM.DAT"), recordLine({"(303)555-0199", "DENVER, CO"}));
    // On the way to End the grid is cleared to colours 7 on 0, so the prompts are there to compare
    // just when the answer leads back to the warning.
    if (c.next == TerminalScreen::End) {
      expectScreen(rig.grid(), ExpectedScreen(7, 0));
    } else {
      ExpectedScreen screen(14, 4);
      screen.put(1, 1, "Enter Alarm Telephone Number: (303)555-0199", 14, 4);
      screen.put(4, 1, "Enter The Name of Your City & State: DENVER, CO", 14, 4);
      screen.put(7, 1, std::string("(I)nput More Data or (E)xit Program: ") + c.answer, 14, 4);
      expectScreen(rig.grid(), screen);
    }
  }
}

TEST(IntrusionAlarm, WithoutAlarmFileNothingFlashes) {
  FlowRig rig;
  // The record has to be read before the first flash: the failure must come out with no tone
  // played and the grid still as the rig started it.
  EXPECT_THROW(runIntrusionAlarm(rig.flow), RecordFileFailure);
  EXPECT_TRUE(rig.tones.history().empty());
  expectScreen(rig.grid(), ExpectedScreen(7, 0));
}

TEST(IntrusionAlarm, ClosesAFileThatAFailedReadLeftOpen) {
  FlowRig rig;
  // One field is stored while two strings are asked for, so the read throws part-way and leaves
  // the record file in use for the alarm to deal with.
  rig.directory.write("DOE.HST", recordLine({"ONLY ONE LINE"}));
  rig.directory.write("ALARM.DAT", recordLine({"555-0100", "DENVER, CO"}));
  rig.flow.state.lastName = "DOE";
  std::string* const lines[] = {&rig.flow.state.historyLines[0], &rig.flow.state.historyLines[1]};
  ASSERT_THROW(rig.records.readRecord("DOE.HST", lines), RecordFileFailure);

  // The alarm reads ALARM.DAT through the rig that has just failed on DOE.HST. Unless the earlier
  // file is closed first, it could not reach End with the number from the new one.
  EXPECT_EQ(runIntrusionAlarm(rig.flow), TerminalScreen::End);
  EXPECT_EQ(rig.flow.state.tracedPhone, "555-0100");
}

// Where cell (1, 1) changed colour, and when.
struct ColourChange {
  Nanoseconds time;
  std::uint8_t attribute;
};

// Each frame is compared with the one before it, so a run of frames in one colour gives a single
// entry, timed at the first of them. Starting from 7 on 0 keeps the frames before the first flash
// out of the list.
std::vector<ColourChange> colourChanges(const std::vector<FrameTrail::Frame>& frames) {
  std::vector<ColourChange> changes;
  std::uint8_t last = attributeOf(7, 0);
  for (const FrameTrail::Frame& frame : frames) {
    const std::uint8_t attribute = frame.grid.at(1, 1).attribute;
    if (attribute != last) changes.push_back({frame.time, attribute});
    last = attribute;
  }
  return changes;
}

TEST(IntrusionAlarm, FlashesWithTheTonesThenShowsTheStoredNumberAndPlace) {
  struct Case {
    const char* name;
    std::vector<std::string> stored;
    std::string phoneLine;
    std::string place;
  };
  // The first field is the number and the second the place. An empty number still prints its
  // label, and of the fields "1", "2", "3" the last is not shown.
  const std::vector<Case> cases = {
      {"number and place", {"(303)555-0199", "DENVER, CO"}, "PHONE TRACED TO (303)555-0199", "DENVER, CO"},
      {"an empty number", {"", "NOWHERE"}, "PHONE TRACED TO ", "NOWHERE"},
      {"more fields than two", {"1", "2", "3"}, "PHONE TRACED TO 1", "2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TrailRig rig;
    rig.directory.write("ALARM.DAT", recordLine(c.stored));

    EXPECT_EQ(runIntrusionAlarm(rig.flow), TerminalScreen::End);
    rig.tones.waitForSilence();

    // Seven cycles of red with 700 Hz and black with 400 Hz, each colour up as its tone starts.
    const auto& tones = rig.tones.history();
    const std::vector<ColourChange> changes = colourChanges(rig.display.frames);
    ASSERT_EQ(tones.size(), 14u);
    // Fourteen flashes and the alarm screen make fifteen changes, which is why the loop below runs
    // over the tones and leaves the last change for later. Both sizes are asserted because the
    // loop indexes both vectors.
    ASSERT_EQ(changes.size(), 15u);
    for (std::size_t i = 0; i < tones.size(); ++i) {
      SCOPED_TRACE("flash " + std::to_string(i + 1));
      const bool red = i % 2 == 0;
      EXPECT_EQ(tones[i].tone.frequency, red ? 700 : 400);
      EXPECT_EQ(changes[i].attribute, red ? attributeOf(4, 4) : attributeOf(0, 0));
      // The colour may come shortly before or after its tone, so the difference can have either
      // sign; one tone period is allowed each way.
      const auto apart = changes[i].time - tones[i].start;
      EXPECT_LE(std::chrono::abs(apart), Nanoseconds(tonePeriodNanoseconds));
    }
    // The alarm screen comes while the last 400 Hz tone still sounds.
    const ColourChange& alarm = changes.back();
    EXPECT_EQ(alarm.attribute, attributeOf(30, 4));
    // A tone ends at its start plus its number of periods times the length of one period.
    EXPECT_LT(alarm.time, tones.back().start + tones.back().tone.periods * Nanoseconds(tonePeriodNanoseconds));

    ExpectedScreen screen(30, 4);
    screen.put(5, 23, "****** UNAUTHORIZED ACCESS ******", 30, 4);
    screen.put(9, 25, c.phoneLine, 15, 4);
    screen.put(11, 25, c.place, 15, 4);
    screen.put(14, 25, "LOCAL AUTHORITIES NOTIFIED", 14, 4);
    screen.put(22, 2, "ACCESS BEING TERMINATED", 15, 4);
    screen.put(5, 2, " ", 15, 4);  // the standby pause's space
    // The last frame on the display still holds the alarm, while the console's own grid is already
    // cleared: the final clearing is not shown as a frame, and the payoff stays visible.
    expectScreen(rig.display.frames.back().grid, screen);
    expectScreen(rig.console.grid(), ExpectedScreen(7, 0));
    EXPECT_EQ(rig.flow.state.tracedPhone, c.stored[0]);
  }
}

}  // namespace
}  // namespace orx::testing

namespace orx::testing {
namespace {

// The alarm's payoff held: for some seconds of the clock, or until a key, beyond its counted pause.
TEST(IntrusionAlarm, TheAlarmHoldKeepsThePayoffUpForItsSecondsOrUntilAKey) {
  using std::chrono::milliseconds;
  // Plays the whole alarm on a fresh rig and returns the clock reading at its end. The run without
  // a hold gives the counted time, and subtracting it from the other runs leaves the length of the
  // hold alone.
  const auto alarmTime = [](AlarmHold hold, bool keyPressed) {
    FlowRig rig;
    rig.settings.alarmHold = hold;
    rig.directory.write("ALARM.DAT", recordLine({"555-0100", "DENVER, CO"}));
    if (keyPressed) rig.keys.pressLater(Key::character('x'));
    EXPECT_EQ(runIntrusionAlarm(rig.flow), TerminalScreen::End);
    // For the run with a key this shows that the alarm itself took the key and did not leave it
    // for a later read.
    EXPECT_EQ(rig.keys.remaining(), 0u);
    return rig.clock.now();
  };
  const Nanoseconds counted = alarmTime({AlarmHold::Kind::none, 0}, false);
  const Nanoseconds seconds = alarmTime({AlarmHold::Kind::seconds, 2.5}, false) - counted;
  EXPECT_GE(seconds, milliseconds(2500));
  // The hold may overrun by up to 20 ms: 2.5 seconds must measure between 2500 and 2520 ms.
  EXPECT_LE(seconds, milliseconds(2520));
  EXPECT_LE(alarmTime({AlarmHold::Kind::key, 0}, true) - counted, milliseconds(20));
}

}  // namespace
}  // namespace orx::testing
