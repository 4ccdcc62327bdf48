/*
 * Follows the run from the title picture through the connection, the warning and its access code
 * to the external command or the approval, one screen function per test. Pictures are compared
 * cell by cell, with final ones taken from the console grid and passing ones from the recorded
 * frames. Times are exact: pauses are counted in passes of 500 us on the rig's clock, and tones in
 * periods. The dispatch test pins down which screen follows which code, and so how the other
 * screens are reached.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ScreenChecks.hpp"

namespace orx::testing {
namespace {

using std::chrono::microseconds;

constexpr std::uint8_t yellowOnRed = attributeOf(14, 4);
constexpr std::uint8_t whiteOnBlack = attributeOf(7, 0);

// A screen image whose every cell differs from a blank: character 'A' + (i mod 26), attribute 0x1E.
std::string titleImageBytes() {
  // The length 7 is given because the header contains zero bytes, at which a plain C string would
  // end. After it come 2000 cells, 80 columns by 25 rows, of two bytes each: first the character,
  // then the attribute.
  std::string bytes("\xFD\x00\xB8\x00\x00\xA0\x0F", 7);
  for (int cell = 0; cell < 2000; ++cell) {
    bytes.push_back(static_cast<char>('A' + cell % 26));
    bytes.push_back('\x1E');
  }
  return bytes;
}

// The search goes from the first frame on and returns the earliest match, or nullptr when there is
// none. The pointer leads into the rig's frame list, so it is good only as long as that list is
// not changed.
const FrameTrail::Frame* findFrame(const TrailRig& rig, int row, int column, std::string_view text) {
  for (const auto& frame : rig.display.frames) {
    // Both column bounds are inclusive, hence the minus one: 34 characters from column 1 end at
    // column 34.
    if (rowText(frame.grid, row, column, column + static_cast<int>(text.size()) - 1) == text) return &frame;
  }
  return nullptr;
}

TEST(StartScreen, ShowsTheTitleImageAndHoldsItWithTheTopLeftCellBlanked) {
  TrailRig rig;
  rig.directory.write("USR.SCR", titleImageBytes());
  EXPECT_EQ(runStart(rig.flow), TerminalScreen::Connection);

  ExpectedScreen expected(7, 0);
  for (int cell = 0; cell < 2000; ++cell) {
    expected.grid.cells()[cell] = {static_cast<std::uint8_t>('A' + cell % 26), 0x1E};
  }
  // The hold leaves a space in 7 on 0 in the corner, so both the 'A' and the attribute 0x1E of the
  // first cell are replaced; the other 1999 cells stay as loaded.
  expected.grid.at(1, 1) = {' ', whiteOnBlack};
  expectScreen(rig.console.grid(), expected);
  EXPECT_EQ(rig.console.state().cursorRow, 2);
  EXPECT_EQ(rig.console.state().cursorColumn, 1);
  EXPECT_FALSE(rig.console.state().keyLineShown);
  // 15000 passes of 500 us each, kept against one deadline: no drift.
  EXPECT_EQ(rig.clock.now(), microseconds(15000 * 500));
}

TEST(ConnectionScreen, PlaysTheDialAndCarrierTones) {
  TrailRig rig;
  EXPECT_EQ(runConnection(rig.flow), TerminalScreen::Warning);
  rig.tones.waitForSilence();

  // Frequency and length in tone periods (33 per whole tick).
  const std::vector<Tone> expected = {
      {98, 660},  {700, 33}, {9000, 33}, {650, 33}, {9000, 33}, {800, 33},  {9000, 33},  {900, 33},
      {9000, 33}, {750, 33}, {9000, 33}, {950, 33}, {9000, 33}, {600, 33},  {9000, 33},  {750, 33},
      {9000, 33}, {900, 33}, {9000, 33}, {950, 33}, {9000, 33}, {700, 33},  {3000, 1320}, {2500, 1650},
      {900, 99},  {900, 99}, {900, 99},
  };
  const auto& played = rig.tones.history();
  // Asserted, because the loop uses one index for both lists.
  ASSERT_EQ(played.size(), expected.size());
  for (std::size_t i = 0; i < played.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(played[i].tone, expected[i]);
    // The tones follow each other without a gap, but for the status pause before the carrier.
    if (i > 0 && played[i].tone.frequency != 3000) {
      // The distance between two starts equals the length of the first tone just when no silence
      // lies between them. The 3000 Hz tone is left out, as the status pause comes before it.
      EXPECT_EQ(played[i].start - played[i - 1].start, played[i - 1].tone.periods * Nanoseconds(tonePeriodNanoseconds));
    }
  }
}

TEST(ConnectionScreen, BannerDiallingLineStatusAndCarrier) {
  TrailRig rig;
  rig.settings.dialNumber = "(301)555-0199";
  runConnection(rig.flow);
  EXPECT_EQ(rig.flow.state.dateStamp, "03/05/24");

  // The banner, in the start-up colours, with the blinking bright white notice, held for the pause.
  ExpectedScreen banner(7, 0);
  banner.put(1, 37, "ORVALIS", 7, 0);
  banner.put(3, 30, "DATA ACCESS PROGRAM", 7, 0);
  banner.put(5, 28, "(AUTHORIZED ACCESS ONLY)", 31, 0);
  const auto& frames = rig.display.frames;
  const auto bannerFrame = std::find_if(frames.begin(), frames.end(),
                                        [&](const auto& frame) { return frame.grid == banner.grid; });
  // The two asserts guard the comparison below, which reads both the banner's frame and the one
  // after it.
  ASSERT_NE(bannerFrame, frames.end());
  ASSERT_NE(bannerFrame + 1, frames.end());
  // The next frame comes 3.5 s after the banner, so nothing was drawn during the pause.
  EXPECT_EQ((bannerFrame + 1)->time - bannerFrame->time, microseconds(7000 * 500));

  // The dialling line comes under the banner, which stays.
  const std::string dialling = "DIALING (301)555-0199.............";
  ASSERT_EQ(dialling.size(), 34u);
  const auto* diallingFrame = findFrame(rig, 7, 1, dialling);
  ASSERT_NE(diallingFrame, nullptr);
  // The line is added to the banner already expected, so the comparison fails if the screen was
  // cleared before dialling.
  banner.put(7, 1, dialling, 7, 0);
  expectScreen(diallingFrame->grid, banner);

  // The status screen with no code typed yet, and the carrier under it.
  ExpectedScreen status(7, 0);
  // Colour 30 is yellow, 14, plus 16, the same step that makes the banner's notice blink at 31.
  // The wording is the one for an empty access code, as no code has been typed at this point.
  status.put(2, 1, "STANDBY................", 30, 0);
  status.put(5, 2, " ", 14, 0);
  status.put(8, 1, "Data Carrier Detected...........", 14, 0);
  expectScreen(rig.console.grid(), status);
}

// The warning screen as it is laid out: a double frame with the texts at their columns.
ExpectedScreen warningScreen() {
  struct Text {
    int row;
    int column;
    std::string text;
  };
  const std::vector<Text> texts = {
      {2, 34, "O R V A L I S"},
      {5, 36, "WARNING"},
      {6, 36, "\xC4\xC4\xC4\xC4\xC4\xC4\xC4"},
      {8, 11, "You have accessed the Orvalis Data"},
      {9, 11, "Computer."},
      {11, 11, "Unauthorized access is a criminal offense under Federal"},
      {12, 11, "Statute 23-67890."},
      {14, 11, "Access to these files without the express permission of"},
      {15, 11, "the Director, Orvalis, may subject"},
      {16, 11, "unlawful users to a $10,000.00 Fine, A minimum of three years"},
      {17, 11, "in Federal Prison or Both!"},
      {20, 11, "ENTER YOUR ACCESS CODE:"},
  };
  ExpectedScreen screen(14, 4);
  // Two corners and 78 bars fill the 80 columns. The sides run from row 2 to row 22, between the
  // top on row 1 and the bottom on row 23.
  screen.put(1, 1, "\xC9" + std::string(78, '\xCD') + "\xBB", 14, 4);
  for (int row = 2; row <= 22; ++row) {
    screen.put(row, 1, "\xBA", 14, 4);
    screen.put(row, 80, "\xBA", 14, 4);
  }
  for (const Text& text : texts) screen.put(text.row, text.column, text.text, 14, 4);
  screen.put(23, 1, "\xC8" + std::string(78, '\xCD') + "\xBC", 14, 4);
  return screen;
}

TEST(WarningScreen, IsDrawnCellByCellAndTakesTheCodeAfterThePrompt) {
  TrailRig rig;
  rig.keys.line("ABC12");
  runWarning(rig.flow);

  ExpectedScreen expected = warningScreen();
  // The prompt takes columns 11 to 33 and column 34 stays blank, so the code starts at 35. Its
  // five characters end at 39, which puts the cursor at 40, and Enter does not move it off row 20.
  expected.put(20, 35, "ABC12", 14, 4);
  expectScreen(rig.console.grid(), expected);
  EXPECT_EQ(rig.console.state().border, 4);
  EXPECT_EQ(rig.console.state().cursorRow, 20);
  EXPECT_EQ(rig.console.state().cursorColumn, 40);
  EXPECT_EQ(rig.flow.state.accessCode, "ABC12");
}

TEST(WarningScreen, DispatchesOnTheCodeInOrder) {
  struct Case {
    std::string typed;
    std::string inputModeCode;
    std::string commandCode;
    TerminalScreen next;
  };
  // A code matches in capitals or with just its first letter as a capital; small letters, mixed
  // case and added blanks go to Approval like an unknown code. With both codes set to "SAME" the
  // alarm menu wins, so the input mode code has to be tested before the command code.
  const std::vector<Case> cases = {
      {"KOBRA", "KOBRA", "TIVERN", TerminalScreen::AlarmMenu},
      {"Kobra", "KOBRA", "TIVERN", TerminalScreen::AlarmMenu},
      {"kobra", "KOBRA", "TIVERN", TerminalScreen::Approval},
      {"KoBRA", "KOBRA", "TIVERN", TerminalScreen::Approval},
      {" KOBRA", "KOBRA", "TIVERN", TerminalScreen::Approval},
      {"KOBRA ", "KOBRA", "TIVERN", TerminalScreen::Approval},
      {"TIVERN", "KOBRA", "TIVERN", TerminalScreen::ExternalCommand},
      {"Tivern", "KOBRA", "TIVERN", TerminalScreen::ExternalCommand},
      {"tivern", "KOBRA", "TIVERN", TerminalScreen::Approval},
      {"", "KOBRA", "TIVERN", TerminalScreen::Approval},
      {"12345", "KOBRA", "TIVERN", TerminalScreen::Approval},
      {"SAME", "SAME", "SAME", TerminalScreen::AlarmMenu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("'" + c.typed + "'");
    TrailRig rig;
    rig.settings.inputModeCode = c.inputModeCode;
    rig.settings.commandCode = c.commandCode;
    rig.keys.line(c.typed);
    EXPECT_EQ(runWarning(rig.flow), c.next);
    EXPECT_EQ(rig.flow.state.accessCode, c.typed);
  }
}

TEST(ExternalCommandScreen, RunsTheCommandCodeInCapitalsOnAClearedScreen) {
  TrailRig rig;
  // The warning's colours are in force at the start, so the final 7 on 0 and border 0 show that
  // the command screen resets them itself.
  rig.console.setColors(14, 4, 4);
  EXPECT_EQ(runExternalCommand(rig.flow), TerminalScreen::Warning);
  EXPECT_EQ(rig.commands.commandLines, std::vector<std::string>{"TIVERN"});
  expectScreen(rig.console.grid(), ExpectedScreen(7, 0));
  EXPECT_EQ(rig.console.state().border, 0);
}

TEST(ApprovalScreen, StatusBeepAndApprovalOverIt) {
  struct Case {
    std::string accessCode;
    std::string status;
  };
  // An empty access code gives the standby text, while one that was typed gives the scanning text.
  for (const Case& c : {Case{"ABC", "SCANNING..............."}, Case{"", "STANDBY................"}}) {
    SCOPED_TRACE("'" + c.accessCode + "'");
    TrailRig rig;
    rig.console.setColors(14, 4, 4);
    rig.flow.state.accessCode = c.accessCode;
    EXPECT_EQ(runApproval(rig.flow), TerminalScreen::SubjectEntry);

    ExpectedScreen status(14, 4);
    status.put(2, 1, c.status, 30, 4);
    EXPECT_NE(std::find_if(rig.display.frames.begin(), rig.display.frames.end(),
                           [&](const auto& frame) { return rowText(frame.grid, 2) == rowText(status.grid, 2); }),
              rig.display.frames.end());
    EXPECT_EQ(rig.display.bells, 1);

    ExpectedScreen approved(14, 4);
    // The approval is longer than either status text and starts at the same cell, so it covers the
    // status completely without a clear.
    approved.put(2, 1, "ACCESS APPROVED, STANDBY...............", 14, 4);
    approved.put(5, 2, " ", 14, 4);
    expectScreen(rig.console.grid(), approved);
    // The status pause and the approval pause: 1500 passes each.
    EXPECT_EQ(rig.clock.now(), microseconds(2 * 1500 * 500));
  }
}

}  // namespace
}  // namespace orx::testing
