/*
 * Checks the personal history form, the gate before it and the red special access screen. The
 * layout tests look only at the template and the places of the lines. The others build a fresh
 * FlowRig, set the state and script the keys, call one screen function, and compare the screen it
 * returns and what it left on the grid, with bells and record file where they matter. Keys have to
 * be scripted before the call, since a read with none left throws.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FlowRig.hpp"
#include "ScreenChecks.hpp"
#include "flow/RecordScreens.hpp"

namespace orx::testing {
namespace {

const std::vector<std::string> lines = {"ARMY 1968-72", "SGT",      "HONORABLE", "MILL",  "FOREMAN",
                                        "1972-80",      "MARRIED",  "1970",      "TWO",   "NONE",
                                        "NONE",         "NONE",     "CHESS",     "BOWLS", "KNOWN"};

// The frame with name and number at row 4, in yellow on blue.
ExpectedScreen frameWithSubject(const TerminalState& state) {
  ExpectedScreen screen(14, 1);
  screen.putRows(historyTemplate(), 14, 1);
  screen.put(4, 12, state.lastName, 14, 1);
  screen.put(4, 31, state.ssn, 14, 1);
  return screen;
}

void putLines(ExpectedScreen& screen, const std::vector<std::string>& texts) {
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // Text i belongs to place i, so a caller may pass at most fifteen texts, in the order in which
    // they are typed and stored.
    const FormPlace& place = historyPlaces()[i];
    screen.put(place.row, place.column, texts[i], place.foreground, 1);
  }
}

TEST(HistoryForm, FollowsItsLayoutRules) {
  const std::vector<std::string>& rows = historyTemplate();
  ASSERT_EQ(rows.size(), 22u);
  for (const std::string& row : rows) EXPECT_EQ(row.size(), 80u);
  EXPECT_EQ(columnOf(rows[1], "P E R S O N A L   H I S T O R Y"), 26);
  EXPECT_EQ(columnOf(rows[3], "SSN:"), 26);
  EXPECT_EQ(columnOf(rows[4], thinLine(14)), 11);
  // Cutting off 25 columns leaves out the first line, whose fourteen columns would also match a
  // search for twelve. Column 5 of the rest is column 30 of the row.
  EXPECT_EQ(columnOf(rows[4].substr(25), thinLine(12)), 5);

  ASSERT_EQ(historyPlaces().size(), 15u);
  for (std::size_t i = 0; i < historyPlaces().size(); ++i) {
    const FormPlace& place = historyPlaces()[i];
    SCOPED_TRACE("line " + std::to_string(i + 1));
    // The colours alternate over the whole form and do not start afresh in a section: the first
    // section begins in 15, the second, at index 3, in 10.
    EXPECT_EQ(place.foreground, i % 2 == 0 ? 15 : 10);
    if (i % 3 == 0) {
      // The first line of a section: two columns after the colon of its heading at column 3.
      const std::string& heading = rows[place.row - 1];
      // The search counts from 0 and places count from 1. For "OTHER:" at column 3 the colon has
      // index 7, which is column 8, so its text starts at column 10, and 10 - 3 = 7.
      EXPECT_EQ(heading.find(':'), static_cast<std::size_t>(place.column - 3));
      EXPECT_NE(heading[2], ' ');
    } else {
      EXPECT_EQ(place.column, 3);
      EXPECT_EQ(place.row, historyPlaces()[i - 1].row + 1);
    }
  }
}

TEST(HistoryForm, TemplateRowsCellByCell) {
  expectRows(historyTemplate(), {
                                    topEdge(),
                                    framedRow({{26, "P E R S O N A L   H I S T O R Y"}}),
                                    framedRow(),
                                    framedRow({{3, "SUBJECT:"}, {26, "SSN:"}}),
                                    framedRow({thinRun(11, 24), thinRun(30, 41)}),
                                    framedRow(),
                                    framedRow({{3, "MILITARY BACKGROUND (BRIEF):"}}),
                                    framedRow(),
                                    framedRow(),
                                    framedRow({{3, "EMPLOYMENT BACKGROUND (BRIEF):"}}),
                                    framedRow(),
                                    framedRow(),
                                    framedRow({{3, "MARITAL BACKGROUND (BRIEF):"}}),
                                    framedRow(),
                                    framedRow(),
                                    framedRow({{3, "CRIMINAL BACKGROUND (BRIEF):"}}),
                                    framedRow(),
                                    framedRow(),
                                    framedRow({{3, "OTHER:"}}),
                                    framedRow(),
                                    framedRow(),
                                    bottomEdge(),
                                });
}

TEST(HistoryGate, TurnsAwayCodesWhoseFirstDigitIsAboveTheThreshold) {
  struct Case {
    const char* code;
    int threshold;
    TerminalScreen next;
  };
  // Only the first character counts, and only when it is a digit: "59" passes at 5, and a letter,
  // blank, sign or point in front lets a 9 through. A digit equal to the threshold passes, so at 9
  // no code is turned away.
  for (const Case& c : {Case{"6", 5, TerminalScreen::SpecialAccess}, Case{"9KOBRA", 5, TerminalScreen::SpecialAccess},
                        Case{"5", 5, TerminalScreen::History}, Case{"59", 5, TerminalScreen::History},
                        Case{"", 5, TerminalScreen::History}, Case{"A9", 5, TerminalScreen::History},
                        Case{" 9", 5, TerminalScreen::History}, Case{"-9", 5, TerminalScreen::History},
                        Case{".9", 5, TerminalScreen::History}, Case{"9", 9, TerminalScreen::History},
                        Case{"1", 0, TerminalScreen::SpecialAccess}}) {
    SCOPED_TRACE(std::string("code '") + c.code + "', threshold " + std::to_string(c.threshold));
    FlowRig rig;
    // The flow already exists when the threshold is set, so the cases with 9 and 0 hold only if
    // the gate sees the rig's settings as they are at the call.
    rig.settings.lockThreshold = c.threshold;
    rig.flow.state.accessCode = c.code;
    EXPECT_EQ(runHistoryGate(rig.flow), c.next);
  }
}

TEST(History, DisplayModeShowsTheLinesInAlternatingColours) {
  // The capitalised input-mode code does not open the history for entry.
  for (const char* code : {"ORDINARY", "Kobra"}) {
    SCOPED_TRACE(code);
    FlowRig rig;
    rig.flow.state.accessCode = code;
    rig.flow.state.lastName = "DOE";
    rig.flow.state.ssn = "123-45-6789";
    // Display mode draws the lines held in the state: there is no DOE.HST in this directory to
    // read them from.
    std::copy(lines.begin(), lines.end(), rig.flow.state.historyLines.begin());

    EXPECT_EQ(runHistory(rig.flow), TerminalScreen::AnotherCheck);
    ExpectedScreen screen = frameWithSubject(rig.flow.state);
    putLines(screen, lines);
    expectScreen(rig.grid(), screen);
    EXPECT_EQ(rig.console.state().foreground, 14);
    EXPECT_FALSE(rig.directory.exists("DOE.HST"));
  }
}

TEST(History, InputModeWritesTheLinesThenAsksForAnInvestigativeFile) {
  struct Case {
    const char* name;
    std::vector<std::string> typed;
    std::vector<Key> keys;
    TerminalScreen next;
    int beeps;
  };
  const std::vector<std::string> empty(15, "");
  const std::vector<Case> cases = {
      {"Y", lines, {Key::character('Y')}, TerminalScreen::Investigation, 0},
      {"y after other keys", lines,
       {Key::character(' '), Key::character(13), Key::extended(extendedCode::f10), Key::character('y')},
       TerminalScreen::Investigation, 3},
      {"N", lines, {Key::character('N')}, TerminalScreen::End, 0},
      {"n on empty lines", empty, {Key::character('n')}, TerminalScreen::End, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FlowRig rig;
    rig.flow.state.accessCode = "KOBRA";
    rig.flow.state.lastName = "DOE";
    rig.flow.state.ssn = "123-45-6789";
    // Every line has to be replaced, by an empty one too; an "OLD" kept in the state would turn up
    // in the file.
    rig.flow.state.historyLines.fill("OLD");
    for (const std::string& line : c.typed) rig.keys.line(line);
    // These go in without Enter, since a single key answers the question. A key other than Y or N,
    // in either case, rings once and the question goes on waiting, hence three beeps in the second
    // case.
    for (Key key : c.keys) rig.keys.press(key);

    EXPECT_EQ(runHistory(rig.flow), c.next);
    EXPECT_EQ(rig.directory.read("DOE.HST"), recordLine(c.typed));
    EXPECT_EQ(rig.display.bells, c.beeps);
    if (c.next == TerminalScreen::End) {
      expectScreen(rig.grid(), ExpectedScreen(7, 0));
    } else {
      ExpectedScreen screen = frameWithSubject(rig.flow.state);
      putLines(screen, c.typed);
      screen.put(23, 2, "WOULD YOU LIKE TO CREATE AN INVESTIGATIVE FILE (Y/N)?", 15, 1);
      expectScreen(rig.grid(), screen);
    }
  }
}

TEST(History, InputModeLabelStandsUntilTheQuestionCoversIt) {
  FlowRig rig;
  rig.flow.state.accessCode = "KOBRA";
  // With no keys scripted the first read throws, which freezes the grid while the form waits for
  // its first line.
  EXPECT_THROW(runHistory(rig.flow), ScriptedKeys::ScriptExhausted);
  ExpectedScreen screen = frameWithSubject(rig.flow.state);
  screen.put(23, 2, "INPUT MODE                         ", 14, 1);
  expectScreen(rig.grid(), screen);
}

TEST(SpecialAccess, RedScreenAsksForTheSpecialCode) {
  struct Case {
    const char* code;
    TerminalScreen next;
  };
  // The rig's settings are left as they are, and with them 5 passes while 6 raises the alarm. As
  // at the gate, a digit counts only in first place.
  for (const Case& c : {Case{"6", TerminalScreen::IntrusionAlarm}, Case{"9ZZ", TerminalScreen::IntrusionAlarm},
                        Case{"5", TerminalScreen::Investigation}, Case{"", TerminalScreen::Investigation},
                        Case{"X9", TerminalScreen::Investigation}}) {
    SCOPED_TRACE(c.code);
    FlowRig rig;
    rig.flow.state.specialCode = "OLD";
    rig.keys.line(c.code);
    EXPECT_EQ(runSpecialAccess(rig.flow), c.next);
    EXPECT_EQ(rig.flow.state.specialCode, c.code);
    EXPECT_EQ(rig.display.bells, 2);

    ExpectedScreen screen(15, 4);
    screen.put(7, 27, "***** ACCESS DENIED *****", 30, 4);
    screen.put(12, 30, "FILE BEING UPDATED", 15, 4);
    screen.put(15, 25, "Special Access Code Required", 30, 4);
    // The typed code is echoed right behind the prompt, whose 27 characters from column 2 put the
    // first character of the code in column 29.
    screen.put(22, 2, std::string("ENTER SPECIAL ACCESS CODE: ") + c.code, 14, 4);
    expectScreen(rig.grid(), screen);
    EXPECT_EQ(rig.display.lastBorder, 4);
  }
}

}  // namespace
}  // namespace orx::testing
