/*
 * Checks the question for another check, the access code verification, the sign-off and the two
 * notices by calling each screen with typed lines already queued. The rig keeps the frames shown
 * during the call, so a text that is later overwritten or cleared can still be found there, while
 * the console grid gives the final picture. Colours are set before each call because these screens
 * draw in the colours in force. The sign-off is reached through the flow loop, starting at the
 * question, so that the closing screen is covered as well.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ScreenChecks.hpp"

namespace orx::testing {
namespace {

TEST(AnotherCheckScreen, OnlyYesGoesOnAndTheQuestionComesUnderTheLastScreen) {
  struct Case {
    std::string answer;
    TerminalScreen next;
  };
  // Yes is a single Y in either case. "yes" and "Y " with a trailing blank both lead to the
  // sign-off, so the answer is neither trimmed nor cut to its first letter.
  const std::vector<Case> cases = {
      {"Y", TerminalScreen::Verification}, {"y", TerminalScreen::Verification}, {"N", TerminalScreen::SignOff},
      {"n", TerminalScreen::SignOff},      {"yes", TerminalScreen::SignOff},    {"", TerminalScreen::SignOff},
      {"Y ", TerminalScreen::SignOff},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("'" + c.answer + "'");
    TrailRig rig;
    rig.console.setColors(15, 1, 1);
    rig.console.clearScreen();
    printAt(rig.console, 2, 1, "LEFT BY THE LAST SCREEN");
    rig.keys.line(c.answer);
    EXPECT_EQ(runAnotherCheck(rig.flow), c.next);
    EXPECT_EQ(rig.flow.state.anotherCheckAnswer, c.answer);

    ExpectedScreen expected(15, 1);
    expected.put(2, 1, "LEFT BY THE LAST SCREEN", 15, 1);
    expected.put(23, 1, "DO YOU WISH TO RUN ANOTHER CHECK (Y/N)? " + c.answer, 14, 1);
    expectScreen(rig.console.grid(), expected);
    // Enter on row 23 moves the cursor to row 24 without scrolling; a scroll would also have moved
    // the text on row 2.
    EXPECT_EQ(rig.console.state().cursorRow, 24);
  }
}

TEST(VerificationScreen, TheTypedLineReplacesTheAccessCode) {
  // The empty line is a case of its own: it has to wipe "OLD CODE" and not leave the earlier code
  // standing.
  for (const std::string typed : {"KOBRA", "", "7ABC"}) {
    SCOPED_TRACE("'" + typed + "'");
    TrailRig rig;
    rig.console.setColors(14, 1, 1);
    rig.flow.state.accessCode = "OLD CODE";
    rig.keys.line(typed);
    EXPECT_EQ(runVerification(rig.flow), TerminalScreen::SubjectEntry);
    EXPECT_EQ(rig.flow.state.accessCode, typed);

    ExpectedScreen expected(14, 1);
    expected.put(2, 1, "Requires Access Code Verification: " + typed, 14, 1);
    expectScreen(rig.console.grid(), expected);
  }
}

TEST(SignOffScreen, LeavesTheCarrierLostLineAfterTheEnd) {
  TrailRig rig;
  rig.console.setColors(14, 1, 1);
  rig.keys.line("N");
  EXPECT_EQ(runFlow(rig.flow, TerminalScreen::AnotherCheck), 0);
  EXPECT_EQ(rig.display.bells, 1);

  // First the request over the question, in the colours in force.
  bool requestShown = false;
  for (const auto& frame : rig.display.frames) {
    // The question's 40 characters and the answer N fill columns 1 to 41, and the request has the
    // same 41, so nothing of the question shows past its end.
    requestShown = requestShown || rowText(frame.grid, 23, 1, 41) == "SIGN OFF REQUESTED, STANDBY..............";
  }
  EXPECT_TRUE(requestShown);

  ExpectedScreen expected(7, 0);
  expected.put(2, 1, "DATA CARRIER LOST, DISCONNECTING, STANDBY.........", 15, 0);
  // The pause writes its space in bright white, 15, on a screen cleared to 7. The cell looks blank
  // but differs in its attribute, so the expected grid has to name it.
  expected.put(5, 2, " ", 15, 0);
  expectScreen(rig.console.grid(), expected);
  expectScreen(rig.display.frames.back().grid, expected);
  // Two standby pauses of 1500 passes.
  EXPECT_EQ(rig.clock.now(), std::chrono::microseconds(2 * 1500 * 500));
}

TEST(NoFileNoticeScreen, ClearsInTheColoursInForceAndLeadsToTheQuestion) {
  TrailRig rig;
  rig.console.setColors(14, 1, 1);
  // The leftover on row 10 must be gone afterwards, which shows that the notice clears the screen
  // and does not just write over row 2.
  printAt(rig.console, 10, 1, "HALF A SCREEN");
  EXPECT_EQ(runNoFileNotice(rig.flow), TerminalScreen::AnotherCheck);
  EXPECT_EQ(rig.display.bells, 1);

  ExpectedScreen expected(14, 1);
  expected.put(2, 1, "THIS SUBJECT DOES NOT HAVE AN ORX DATA FILE.......", 14, 1);
  expectScreen(rig.console.grid(), expected);
}

TEST(MissingFileNoticeScreen, PromptAtRowTwelveThenAWhiteOnBlackEnd) {
  struct Case {
    std::string prompt;
    int column;
  };
  // The second prompt has 55 characters and ends at column 74 when it starts at 20. The third has
  // 71 and would run past column 80 from there; from column 9 it ends at 79 and leaves column 80
  // for the entry.
  const std::vector<Case> cases = {
      {"THE FILE USR.SCR IS MISSING, PRESS ENTER ", 20},
      {"THE COMMAND INTERPRETER CANNOT BE STARTED, PRESS ENTER ", 20},
      // Too long to stand at column 20: it starts so that the entry stays on the row.
      {"THE FILE ABCDEFGHIJKLMNOPQRSTUVWXYZ.DAT CANNOT BE WRITTEN, PRESS ENTER ", 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prompt);
    TrailRig rig;
    rig.console.setColors(14, 4, 4);
    rig.flow.missingFilePrompt = c.prompt;
    rig.keys.line("typed");
    EXPECT_EQ(runMissingFileNotice(rig.flow), TerminalScreen::End);
    EXPECT_EQ(rig.display.bells, 1);

    ExpectedScreen notice(14, 4);
    notice.put(12, c.column, c.prompt, 14, 4);
    const auto& frames = rig.display.frames;
    // The end of the run clears the screen, so the prompt is looked for among the frames. The
    // whole grid must match, which finds the moment before "typed" was echoed after it.
    EXPECT_NE(std::find_if(frames.begin(), frames.end(), [&](const auto& frame) { return frame.grid == notice.grid; }),
              frames.end());
    expectScreen(rig.console.grid(), ExpectedScreen(7, 0));
    // The border was set to 4 above, so 0 shows that the ending resets it together with the text
    // colours.
    EXPECT_EQ(rig.console.state().border, 0);
  }
}

}  // namespace
}  // namespace orx::testing
