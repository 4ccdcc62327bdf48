/*
 * Tests how cues from outside act on a running flow: hold, release, skip, blank, typed keys,
 * reset, quit and jump. The cues are scheduled by safe point, the places in pauses and key waits
 * where the runner asks for them, so each test decides exactly when a cue arrives. The runner then
 * acts through the injected keys, the blankable display and the flow, or leaves the run by an
 * exception. Time comes from a virtual clock, which makes the length of a hold measurable.
 */
#include <gtest/gtest.h>

#include <deque>
#include <utility>

#include "console/StageControls.hpp"
#include "flow/CueRunner.hpp"
#include "support/Fakes.hpp"
#include "support/TempDirectory.hpp"

namespace orx::testing {
namespace {

using namespace std::chrono_literals;

// Cues due at given safe points (counted from 1), and the answers they got.
class ScheduledCues : public CueSource {
 public:
  // Cues have to be added in the order of their safe points, because takeCue looks just at the
  // front: a later one in front would hold back an earlier one behind it.
  void at(int safePoint, Cue::Kind kind, std::vector<Key> keys = {}) {
    Cue cue;
    cue.kind = kind;
    cue.keys = std::move(keys);
    scheduled_.push_back({safePoint, std::move(cue)});
  }
  // Saying yes even when nothing is due keeps the runner calling takeCue, and the count of safe
  // points depends on those calls.
  bool cueWaiting() const override { return true; }
  // Each safe point takes cues until none is left: the first take after a none is a new one.
  std::optional<Cue> takeCue() override {
    // The flag is cleared by the first take, so further takes at the same safe point do not count.
    // With two cues at point 1, the first take counts and returns one, the second returns the
    // other, and the third finds nothing and sets the flag again.
    if (std::exchange(newSafePoint_, false)) ++safePoints;
    if (scheduled_.empty() || scheduled_.front().first > safePoints) {
      newSafePoint_ = true;
      return std::nullopt;
    }
    Cue cue = std::move(scheduled_.front().second);
    scheduled_.pop_front();
    return cue;
  }
  void answer(const Cue&, bool ok, const std::string& error) override { answers.emplace_back(ok, error); }
  // The callback is dropped, since the cues here become due by count and not at a moment of their
  // own.
  void whenCueComes(std::function<void()>) override {}

  int safePoints = 0;
  std::vector<std::pair<bool, std::string>> answers;

 private:
  std::deque<std::pair<int, Cue>> scheduled_;
  bool newSafePoint_ = true;
};

// The order of the members matters: they are built from top to bottom, and the wrappers, the
// runner, the console and the flow each refer to members above them.
struct CueRig {
  TempDirectory directory;
  VirtualClock clock;
  ScriptedKeys keyboard;
  InjectedKeys keys{keyboard};
  RecordingDisplay shown;
  BlankableDisplay display{shown};
  FixedDate date;
  FakeCommandRunner commands;
  ClockedTonePlayer tones{clock};
  RecordFile records{directory.path()};
  ScheduledCues cues;
  CueRunner runner{cues, keys, display};
  Console console{ConsoleServices{display, keys, clock, tones, date, commands, {}, [] {}, &runner}};
  Settings settings;
  Flow flow{console, records, settings, std::chrono::milliseconds(1), {}, ErrorTrap::titleTrap, {}};
  // The runner is needed to build the console and the console to build the flow, so the flow can
  // be handed to the runner only after both exist.
  CueRig() { runner.attach(&flow); }
};

TEST(CueRunner, AHoldInAPauseStopsItAndThePauseGoesOnForWhatWasLeft) {
  CueRig rig;
  rig.cues.at(10, Cue::Kind::hold);
  // Held from the 10th safe point; the hold asks again every few milliseconds of the clock.
  rig.cues.at(300, Cue::Kind::release);
  int passes = 0;
  countedPasses(rig.flow, 100, [&] { ++passes; });
  EXPECT_EQ(passes, 100);
  const auto held = rig.console.timeHeld();
  // The hold spans 290 safe points, from the 10th to the 300th, so more than 1 s means over 3 ms
  // of clock time for each on average.
  EXPECT_GT(held, 1s);
  // The pause lasted its 100 passes of 1 ms besides the hold, not less.
  EXPECT_GE(rig.clock.now(), held + 100ms);
  EXPECT_LT(rig.clock.now(), held + 110ms);
}

TEST(CueRunner, SkipEndsThePauseInProgressButNotAKeyWait) {
  CueRig rig;
  rig.cues.at(5, Cue::Kind::skip);
  int passes = 0;
  countedPasses(rig.flow, 1000, [&] { ++passes; });
  // The pass whose safe point took the skip is still counted; the other 995 are dropped.
  EXPECT_EQ(passes, 5);
  EXPECT_EQ(rig.cues.answers.back(), (std::pair<bool, std::string>{true, ""}));

  // The count of safe points goes on through the life of the rig, so the next cue is placed
  // relative to it.
  rig.cues.at(rig.cues.safePoints + 1, Cue::Kind::skip);
  rig.keyboard.line("X");
  EXPECT_EQ(rig.console.readLine("", false), "X");
  // In a key wait the skip is answered as refused, and the line "X" is read as if no cue had come.
  EXPECT_FALSE(rig.cues.answers.back().first);
}

TEST(CueRunner, TypedKeysComeBeforeTheKeyboardsAndBlankShowsBlack) {
  CueRig rig;
  rig.cues.at(1, Cue::Kind::blank);
  // Character 13 is Enter and ends the line. Without it the read would go on to the keyboard's
  // "NO".
  rig.cues.at(1, Cue::Kind::type, {Key::character('O'), Key::character('K'), Key::character(13)});
  rig.keyboard.line("NO");
  rig.console.printLine("VISIBLE");
  EXPECT_EQ(rig.console.readLine("", false), "OK");
  EXPECT_EQ(rowText(rig.shown.lastGrid, 1, 1, 7), "       ");
  EXPECT_EQ(rig.shown.lastGrid.at(1, 1).attribute, 0);
  // Blanking affects just what the display is given; the console keeps its text in its own grid.
  EXPECT_EQ(rowText(rig.console.grid(), 1, 1, 7), "VISIBLE");
}

TEST(CueRunner, ResetAndQuitEndTheRunAndGotoJumps) {
  for (const auto& [kind, how] : {std::pair{Cue::Kind::reset, RunEndHow::reset}, {Cue::Kind::quit, RunEndHow::quit}}) {
    CueRig rig;
    rig.cues.at(1, kind);
    try {
      rig.console.readLine("", false);
      // Reached when readLine returns normally, which would mean that the cue did not end the run.
      ADD_FAILURE() << "the run went on";
    } catch (const RunInterrupted& interrupted) {
      EXPECT_EQ(interrupted.how, how);
    }
  }
  CueRig rig;
  rig.cues.at(1, Cue::Kind::jump);
  // A jump leaves the pause by an exception type of its own, unlike the RunInterrupted of reset
  // and quit.
  EXPECT_THROW(countedPasses(rig.flow, 10, [] {}), ScreenJump);
}

}  // namespace
}  // namespace orx::testing
