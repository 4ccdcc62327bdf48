#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "RoadTrail.hpp"
#include "ScreenChecks.hpp"
#include "console/terminal/AsciicastRecorder.hpp"

// Takes for the camera: the flow on a take's keys over the actor's, and runs begun at the scene.

namespace orx::testing {
namespace {

using S = Seen;
using TakeRig = BasicFlowRig<FrameTrail>;

const std::vector<std::string> lookupRoad = {"ORDINARY", "DOE", "JOHN", "123-45-6789", "Y", "N"};

void writeDoeRecords(TempDirectory& directory) {
  std::vector<std::string> statistics(21, "S");
  statistics[0] = "DOE";
  directory.write("DOE.DAT", recordLine(statistics));
  directory.write("DOE.HST", recordLine(std::vector<std::string>(15, "LINE")));
  directory.write("DOE.INV", recordLine(std::vector<std::string>(8, "FIELD")));
}

constexpr Key enter = Key::character(13);
constexpr Key backspace = Key::character(8);
constexpr Key left = Key::extended(extendedCode::left);
constexpr Key up = Key::extended(extendedCode::up);

void press(ScriptedKeys& keys, const std::vector<Key>& pressed) {
  for (const Key key : pressed) keys.press(key);
}

struct ActorCase {
  const char* name;
  std::vector<std::string> answers;
  bool anyKeySubmits;
  void (*actor)(ScriptedKeys&);
  // What the run took: the access code, the first name, the statistics screen's key, the last answer.
  std::vector<std::string> taken;
  std::vector<Seen> trail;
};

const std::vector<ActorCase> actorCases = {
    {"wrong keys, editing keys and an early Enter type the answers", lookupRoad, false,
     [](ScriptedKeys& keys) {
       keys.type("qwertyu");
       press(keys, {backspace, left, up, enter});  // before the answer is complete: ignored
       keys.type("iZZ");                           // "ORDINARY" is complete after the "i"
       keys.press(enter);
       keys.line("x1!");
       keys.line("jjjj");
       keys.line("00000000000");
       keys.type("q");  // the one-key question takes the answer "Y"
       keys.line("z");
     },
     {"ORDINARY", "JOHN", "Y", "N"},
     {S::Warning, S::Scanning, S::Approved, S::SubjectEntry, S::StatisticsShown, S::HistoryShown, S::AnotherCheck,
      S::SignedOff}},
    {"with any key submitting, the key after a complete answer ends the line", lookupRoad, true,
     [](ScriptedKeys& keys) {
       keys.type("aaaaaaaa#bbb#cccc#ddddddddddd#");
       keys.press(up);    // the one-key question's key
       keys.press(left);  // ignored before the last answer is complete
       keys.type("e");
       keys.press(up);    // which ends it
     },
     {"ORDINARY", "JOHN", "Y", "N"},
     {S::Warning, S::Scanning, S::SubjectEntry, S::StatisticsShown, S::HistoryShown, S::AnotherCheck,
      S::SignedOff}},
    {"after the last answer the keys are the keyboard's again, editing keys included", {"ORDINARY", "DOE"}, false,
     [](ScriptedKeys& keys) {
       keys.line("12345678");
       keys.line("abc");
       keys.type("JOHX");
       keys.press(backspace);
       keys.line("N");
       keys.line("1");
       keys.type("xN");  // a one-key question of the keyboard's: "x" beeps
       keys.line("n");
     },
     {"ORDINARY", "JOHN", "N", "n"},
     {S::Warning, S::SubjectEntry, S::StatisticsShown, S::AnotherCheck, S::SignedOff}},
};

TEST(Takes, TheActorsKeysTypeTheScriptedAnswers) {
  for (const ActorCase& road : actorCases) {
    SCOPED_TRACE(road.name);
    TakeRig rig(TakeScript{road.answers, road.anyKeySubmits});
    writeDoeRecords(rig.directory);
    road.actor(rig.keys);
    EXPECT_EQ(rig.run(TerminalScreen::Warning), 0);
    EXPECT_EQ(rig.keys.remaining(), 0u);
    EXPECT_EQ(rig.take->answersLeft(), 0u);
    const TerminalState& state = rig.flow.state;
    EXPECT_EQ((std::vector<std::string>{state.accessCode, state.firstName, state.statisticsKey,
                                        state.anotherCheckAnswer}),
              road.taken);
    EXPECT_EQ(followed(rig.display.frames, road.trail), road.trail.size());
  }
}

TEST(Takes, TheWarningScreenShowsTheScriptedCodeAsTheActorTypes) {
  TakeRig rig(TakeScript{{"7ALPHA"}});
  rig.keys.type("z");
  press(rig.keys, {backspace, left, enter, up});  // ignored: the answer is not complete
  rig.keys.type("z");
  rig.keys.press(Key::character(3));  // Ctrl+C stops the run
  rig.keys.pressLater(Key::character('x'));  // the key that returns to the system
  EXPECT_EQ(rig.run(TerminalScreen::Warning), 0);
  const std::vector<FrameTrail::Frame>& frames = rig.display.frames;
  const auto showsCode = [&](const std::string& code) {
    return std::any_of(frames.begin(), frames.end(),
                       [&](const FrameTrail::Frame& frame) { return rowText(frame.grid, 20, 35, 41) == code; });
  };
  EXPECT_TRUE(showsCode("7      "));
  EXPECT_TRUE(showsCode("7A     "));
  EXPECT_EQ(rowText(rig.grid(), 20, 35, 41), "7A*Brea");
}

// An autoplayed take: the frames with their times on the virtual clock.
std::vector<FrameTrail::Frame> autoplay(std::uint64_t seed, const std::string& actorKeys = "") {
  TakeRig rig(TakeScript{lookupRoad, false, true, seed});
  writeDoeRecords(rig.directory);
  rig.keys.type(actorKeys);
  EXPECT_EQ(rig.run(TerminalScreen::Warning), 0);
  EXPECT_EQ(rig.take->answersLeft(), 0u);
  EXPECT_EQ(rig.keys.remaining(), 0u);
  return rig.display.frames;
}

// The run recorded as an asciicast file, with the times of the rig's clock.
class CastRecording : public Display {
 public:
  explicit CastRecording(Clock& clock) : recorder_(shown_, clock, AsciicastFile(folder_.path() / "take.cast")) {}
  void update(const CellGrid& grid, int border, CursorView cursor) override { recorder_.update(grid, border, cursor); }
  void bell() override { recorder_.bell(); }
  // Every event after the header, which is stamped with the time of day.
  std::string events() {
    recorder_.finish();
    const std::string cast = folder_.read("take.cast");
    return cast.substr(cast.find('\n') + 1);
  }

 private:
  TempDirectory folder_;
  RecordingDisplay shown_;
  orx::RecordingDisplay recorder_;
};

std::string autoplayedRecording(std::uint64_t seed, const std::string& actorKeys = "") {
  BasicFlowRig<CastRecording> rig(TakeScript{lookupRoad, false, true, seed});
  writeDoeRecords(rig.directory);
  rig.keys.type(actorKeys);
  EXPECT_EQ(rig.run(TerminalScreen::Warning), 0);
  EXPECT_EQ(rig.keys.remaining(), 0u);
  return rig.display.events();
}

TEST(Takes, AutoplayGivesTheSameRecordingForTheSameSeed) {
  const std::vector<Seen> trail{S::Warning, S::Scanning, S::SubjectEntry, S::StatisticsShown, S::HistoryShown,
                                S::AnotherCheck, S::SignedOff};
  EXPECT_EQ(followed(autoplay(7), trail), trail.size());
  const std::string recording = autoplayedRecording(7);
  EXPECT_GT(std::count(recording.begin(), recording.end(), '\n'), 26);  // an event for each character typed, and more
  EXPECT_EQ(autoplayedRecording(7), recording);
  // The actor's keys change nothing; another seed, the rhythm.
  EXPECT_EQ(autoplayedRecording(7, "HELLO"), recording);
  EXPECT_NE(autoplayedRecording(8), recording);
}

TEST(Takes, AutoplayTypesAtATypistsRhythm) {
  const std::vector<FrameTrail::Frame> frames = autoplay(1);
  // The times the access code grew by one character, "O" to "ORDINARY".
  std::vector<Nanoseconds> times;
  for (const FrameTrail::Frame& frame : frames) {
    const std::string shown = rowText(frame.grid, 20, 35, 42);
    if (times.size() < 8 && shown == std::string("ORDINARY").substr(0, times.size() + 1) + std::string(7 - times.size(), ' ')) {
      times.push_back(frame.time);
    }
  }
  ASSERT_EQ(times.size(), 8u);
  for (std::size_t i = 1; i < times.size(); ++i) {
    EXPECT_GE(times[i] - times[i - 1], std::chrono::milliseconds(125));
    EXPECT_LE(times[i] - times[i - 1], std::chrono::milliseconds(650));
  }
  const auto perCharacter = (times.back() - times.front()) / 7;
  EXPECT_GE(perCharacter, std::chrono::milliseconds(125));  // at most 8 a second
  EXPECT_LE(perCharacter, std::chrono::milliseconds(300));  // with its pauses, about 5 a second at least
}

struct StartCase {
  FirstScreen first;
  std::string accessCode;  // as the caller sets it for a retake
  std::string keys;        // "\r" is Enter
  std::vector<Seen> trail;
};

TEST(Takes, ARunBegunAtTheSceneHasWhatTheSkippedScreensWouldHaveLeft) {
  const std::vector<StartCase> cases = {
      {FirstScreen::start, "", "ORDINARY\rNOBODY\rA\r1\rN\r",
       {S::Standby, S::Warning, S::Scanning, S::SubjectEntry, S::NoFile, S::AnotherCheck, S::SignedOff}},
      {FirstScreen::warning, "", "ORDINARY\rNOBODY\rA\r1\rN\r",
       {S::Warning, S::Scanning, S::SubjectEntry, S::NoFile, S::AnotherCheck, S::SignedOff}},
      // The lookup sets the no-file trap, as it does on the road from the title.
      {FirstScreen::subjectEntry, "", "NOBODY\rA\r1\rN\r",
       {S::SubjectEntry, S::Standby, S::NoFile, S::AnotherCheck, S::SignedOff}},
      // The access code given counts: the lock turns it away, and the investigation shows the date stamp.
      {FirstScreen::subjectEntry, "7ALPHA", "DOE\rA\r1\rY5\rN\r",
       {S::SubjectEntry, S::Scanning, S::StatisticsShown, S::SpecialAccess, S::InvestigationShown, S::SignedOff}},
  };
  for (const StartCase& start : cases) {
    SCOPED_TRACE(static_cast<int>(start.first));
    SCOPED_TRACE(start.accessCode);
    TrailRig rig;
    rig.directory.write("USR.SCR", std::string("\xFD\x00\xB8\x00\x00\x00\x00", 7));
    writeDoeRecords(rig.directory);
    rig.keys.type(start.keys);
    const TerminalScreen first = screenOf(start.first);
    rig.flow.state.accessCode = start.accessCode;
    prepareStartAt(rig.flow, first);
    EXPECT_EQ(rig.flow.state.dateStamp, start.first == FirstScreen::start ? "" : "03/05/24");
    EXPECT_EQ(rig.run(first), 0);
    EXPECT_EQ(rig.keys.remaining(), 0u);
    EXPECT_EQ(rig.flow.state.dateStamp, "03/05/24");
    EXPECT_EQ(followed(rig.display.frames, start.trail), start.trail.size());
    const std::vector<FrameTrail::Frame>& frames = rig.display.frames;
    // Nothing of the skipped screens is shown: the first frame is the first screen's.
    if (start.first != FirstScreen::start) {
      EXPECT_TRUE(shows(frames.front().grid, start.trail.front()));
    }
    const bool investigated = std::any_of(frames.begin(), frames.end(), [](const FrameTrail::Frame& frame) {
      return shows(frame.grid, S::InvestigationShown);
    });
    if (investigated) {
      EXPECT_TRUE(std::any_of(frames.begin(), frames.end(), [](const FrameTrail::Frame& frame) {
        return shows(frame.grid, S::InvestigationShown) && rowText(frame.grid, 5, 70, 77) == "03/05/24";
      }));
    }
  }
}

}  // namespace
}  // namespace orx::testing
