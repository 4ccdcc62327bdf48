/*
 * Runs the flow loop across several screens and checks where failures lead, which screens are
 * repeated and how a run ends. All keys for a run are queued beforehand in the order in which the
 * screens will read them, so the number of keys left shows whether each prompt was reached.
 * Failures before the first lookup must give the notice at row 12, while a lookup without files
 * gives the no-file notice and the question. Passing screens are found in the recorded frames and
 * the last one in the console grid.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ScreenChecks.hpp"

namespace orx::testing {
namespace {

constexpr Key ctrlC = Key::character(3);

// Searches every frame recorded in the run, for screens that the final grid no longer shows.
bool anyFrame(const TrailRig& rig, const std::function<bool(const CellGrid&)>& shows) {
  return std::any_of(rig.display.frames.begin(), rig.display.frames.end(),
                     [&](const auto& frame) { return shows(frame.grid); });
}

// The prompt's 23 characters fill columns 11 to 33. Just these cells are read, so the screen is
// recognised with or without a code typed after them.
bool isWarningScreen(const CellGrid& grid) { return rowText(grid, 20, 11, 33) == "ENTER YOUR ACCESS CODE:"; }

// The title trap's notice was shown at row 12, column 20, and the run ended on a white-on-black screen.
void expectTitleNotice(const TrailRig& rig, const std::string& prompt) {
  EXPECT_TRUE(anyFrame(rig, [&](const CellGrid& grid) {
    // The last column is inclusive, hence 19 plus the size: the 41 characters of the USR.SCR
    // prompt are read from columns 20 to 60.
    return rowText(grid, 12, 20, 19 + static_cast<int>(prompt.size())) == prompt;
  })) << prompt;
  expectScreen(rig.console.grid(), ExpectedScreen(7, 0));
  // No key left means that the notice waited for its line and took it.
  EXPECT_EQ(rig.keys.remaining(), 0u);
}

TEST(Driver, AMissingOrShortTitleImageShowsTheNoticeAndEnds) {
  for (const bool present : {false, true}) {
    SCOPED_TRACE(present ? "short image" : "no image");
    TrailRig rig;
    // The header is the same as that of a full image, but 100 bytes follow in place of 4000, so
    // the file exists and still cannot fill the screen.
    if (present) rig.directory.write("USR.SCR", std::string("\xFD\x00\xB8\x00\x00\xA0\x0F", 7) + std::string(100, 'x'));
    rig.keys.line("anything");
    EXPECT_EQ(runFlow(rig.flow), 0);
    expectTitleNotice(rig, "THE FILE USR.SCR IS MISSING, PRESS ENTER ");
    // With no tone played and no banner among the frames, the connection screen cannot have run
    // after the failure.
    EXPECT_TRUE(rig.tones.history().empty());
    EXPECT_FALSE(anyFrame(rig, [](const CellGrid& grid) { return rowText(grid, 1, 37, 43) == "ORVALIS"; }));
  }
}

TEST(Driver, OtherFailuresBeforeTheFirstLookupGetANoticeNamingWhatFailed) {
  struct Case {
    std::string name;
    std::function<void(TrailRig&)> arrange;
    std::vector<std::string> lines;
    std::string prompt;
  };
  // The empty line at the end of each list answers the notice. In the second case KOBRA opens the
  // alarm menu, A the entry, and the number and place are read; then the write fails because a
  // folder has the name ALARM.DAT, so the question about more data is not reached.
  const std::vector<Case> cases = {
      {"command interpreter", [](TrailRig& rig) { rig.commands.failWith = ConsoleFailure::Kind::outOfMemory; },
       {"TIVERN", ""}, "THE COMMAND INTERPRETER CANNOT BE STARTED, PRESS ENTER "},
      {"alarm record", [](TrailRig& rig) { std::filesystem::create_directory(rig.directory.path() / "ALARM.DAT"); },
       {"KOBRA", "A", "(202)555-0100", "WASHINGTON DC", ""}, "THE FILE ALARM.DAT CANNOT BE WRITTEN, PRESS ENTER "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TrailRig rig;
    c.arrange(rig);
    for (const std::string& line : c.lines) rig.keys.line(line);
    EXPECT_EQ(runFlow(rig.flow, TerminalScreen::Warning), 0);
    expectTitleNotice(rig, c.prompt);
  }
}

TEST(Driver, ASubjectWithoutFilesGetsTheNoFileNoticeAndTheQuestionUnderIt) {
  TrailRig rig;
  // ABC is the access code, the next three lines name the first subject, and Y asks for another
  // check. The empty line answers the verification, three more lines name the second subject, and
  // N signs off.
  for (const char* line : {"ABC", "NOBODY", "JOHN Q", "123-45-6789", "Y", "", "NOONE", "JANE", "1", "N"}) {
    rig.keys.line(line);
  }
  EXPECT_EQ(runFlow(rig.flow, TerminalScreen::Warning), 0);
  EXPECT_EQ(rig.flow.trap, ErrorTrap::noFileTrap);
  // The empty line typed at the verification has replaced ABC, which shows that the second round
  // really went through that screen.
  EXPECT_EQ(rig.flow.state.accessCode, "");
  EXPECT_EQ(rig.flow.state.anotherCheckAnswer, "N");
  EXPECT_TRUE(anyFrame(rig, [](const CellGrid& grid) {
    return rowText(grid, 2, 1, 50) == "THIS SUBJECT DOES NOT HAVE AN ORX DATA FILE......." &&
           rowText(grid, 23, 1, 40) == "DO YOU WISH TO RUN ANOTHER CHECK (Y/N)? ";
  }));
  EXPECT_EQ(rowText(rig.console.grid(), 2, 1, 50), "DATA CARRIER LOST, DISCONNECTING, STANDBY.........");
  EXPECT_EQ(rig.keys.remaining(), 0u);
}

TEST(Driver, TheCommandRoadRedrawsTheWarningWithoutRepeatingTheConnection) {
  TrailRig rig;
  rig.keys.line("Tivern");
  rig.keys.press(ctrlC);
  // This key answers the closing "Hit any key" prompt, which comes after the break.
  rig.keys.pressLater(Key::character('x'));
  EXPECT_EQ(runFlow(rig.flow, TerminalScreen::Connection), 0);

  EXPECT_EQ(rig.commands.commandLines, std::vector<std::string>{"TIVERN"});
  const auto& tones = rig.tones.history();
  // The 98 Hz tone occurs once in the connection's sequence, so counting it counts how often that
  // screen ran.
  EXPECT_EQ(std::count_if(tones.begin(), tones.end(), [](const auto& t) { return t.tone.frequency == 98; }), 1);
  EXPECT_EQ(rig.flow.state.dateStamp, "03/05/24");
  // Warning, the cleared screen of the command, and the warning drawn afresh.
  const auto& frames = rig.display.frames;
  const auto firstWarning = std::find_if(frames.begin(), frames.end(), [](const auto& f) { return isWarningScreen(f.grid); });
  // The search starts at the first warning because a blank 7 on 0 screen may also occur earlier.
  // If no warning was found, it starts at the end, and the assert below fails.
  const auto commandScreen = std::find_if(firstWarning, frames.end(),
                                          [](const auto& f) { return f.grid == ExpectedScreen(7, 0).grid; });
  ASSERT_NE(commandScreen, frames.end());
  EXPECT_TRUE(std::any_of(commandScreen, frames.end(), [](const auto& f) { return isWarningScreen(f.grid); }));
  // Ctrl+C at the second code entry stopped the run.
  EXPECT_EQ(rowText(rig.console.grid(), 20, 35, 41), "*Break*");
  EXPECT_EQ(rowText(rig.console.grid(), 21, 1, 31), "Hit any key to return to system");
}

TEST(Driver, TheDateStampIsMadeOnceAtTheConnection) {
  TrailRig rig;
  // Called directly so that the stamp is made on the first day; the flow then starts at the
  // warning, with the date already moved on.
  runConnection(rig.flow);
  // Past midnight: the command road and a lookup keep the first day's date.
  rig.date.date = {2024, 3, 6};
  // TIVERN goes out to the command and back to the warning, ABC is the second code, three lines
  // make the lookup and N ends it. Each of these steps would have a chance to renew the stamp.
  for (const char* line : {"TIVERN", "ABC", "NOBODY", "JOHN Q", "123-45-6789", "N"}) rig.keys.line(line);
  EXPECT_EQ(runFlow(rig.flow, TerminalScreen::Warning), 0);
  EXPECT_EQ(rig.flow.state.anotherCheckAnswer, "N");
  EXPECT_EQ(rig.flow.state.dateStamp, "03/05/24");
}

TEST(Driver, ATitleImageLeadsThroughTheConnectionToTheWarning) {
  TrailRig rig;
  // The 4000 bytes make 2000 cells with 0x1F as both character and attribute.
  rig.directory.write("USR.SCR", std::string("\xFD\x00\xB8\x00\x00\xA0\x0F", 7) + std::string(4000, '\x1F'));
  rig.keys.press(ctrlC);
  rig.keys.pressLater(Key::character('x'));
  EXPECT_EQ(runFlow(rig.flow), 0);
  EXPECT_EQ(rig.flow.trap, ErrorTrap::titleTrap);
  // Read at row 2, because the title hold blanks the cell at row 1, column 1.
  EXPECT_TRUE(anyFrame(rig, [](const CellGrid& grid) { return grid.at(2, 1).character == 0x1F; }));
  EXPECT_TRUE(anyFrame(rig, isWarningScreen));
  EXPECT_EQ(rig.keys.remaining(), 0u);
}

// A display that fails at its first update, as one whose terminal has gone would.
class DisplayFailingOnce : public Display {
 public:
  void update(const CellGrid&, int, CursorView) override {
    if (failed_) return;
    failed_ = true;
    throw ConsoleFailure(ConsoleFailure::Kind::illegalFunctionCall);
  }
  void bell() override {}

 private:
  bool failed_ = false;
};

TEST(Driver, ANoticeThatFailsItselfEndsTheRun) {
  BasicFlowRig<DisplayFailingOnce> rig;
  rig.keys.line("");

  // No USR.SCR: the notice's first step fails, and the run ends instead of trying the notice again.
  EXPECT_EQ(rig.run(), 0);
  // The queued Enter is still unread, so the notice did not get as far as its prompt.
  EXPECT_EQ(rig.keys.remaining(), 1u);
}

}  // namespace
}  // namespace orx::testing
