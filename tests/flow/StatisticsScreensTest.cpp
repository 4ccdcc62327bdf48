/*
 * Checks the statistics form and the subject entry that fills it, from layout tables to finished
 * screens and files. The layout tests come first and matter to the rest: displayScreen builds its
 * expected screens from the same template and field table the program uses, so only the
 * hand-written rows would show a mistake in the template. The screen tests queue their keys before
 * they call a screen function, because it waits for them inside the call. They then compare what
 * is left in the grid, the state and the directory.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FlowRig.hpp"
#include "ScreenChecks.hpp"
#include "flow/RecordScreens.hpp"

namespace orx::testing {
namespace {

// One subject's 22 form values in form order (ssn third).
const std::vector<std::string> formValues = {
    "DOE",   "JOHN Q",   "123-45-6789", "01/02/50", "JD",     "7",    "A",     "12 ELM ST",
    "SPRINGFIELD", "IL", "62701",       "555-1234", "NONE",   "IND",  "LOW",   "HET",
    "CLERK", "X",        "",            "3",        "2",      "NONE",
};

// Takes a copy, so the shared formValues stays whole. Dropping index 2 turns the 22 form values
// into the 21 of a stored record.
std::vector<std::string> withoutSsn(std::vector<std::string> values) {
  values.erase(values.begin() + 2);
  return values;
}

void fillForm(TerminalState& state, const std::vector<std::string>& values) {
  // Each table entry holds a pointer to a member of TerminalState, and value i goes to the member
  // of entry i. There must be no more values than the 22 fields.
  for (std::size_t i = 0; i < values.size(); ++i) state.*statisticsFields()[i].field = values[i];
}

// The statistics screen as display mode leaves it.
ExpectedScreen displayScreen(const std::vector<std::string>& values) {
  // The template goes down first and the values over it in colour 10. In the other order the
  // template's spaces would wipe the values out.
  ExpectedScreen screen(15, 1);
  screen.putRows(statisticsTemplate(), 15, 1);
  for (std::size_t i = 0; i < values.size(); ++i) {
    const StatisticsField& place = statisticsFields()[i];
    screen.put(place.row, place.column, values[i], 10, 1);
  }
  return screen;
}

TEST(StatisticsForm, FollowsItsLayoutRules) {
  const std::vector<std::string>& rows = statisticsTemplate();
  ASSERT_EQ(rows.size(), 23u);
  // Rows 1 to 22 fill the 80 columns and carry one space more, hence 81. The question in row 23
  // has no such space and is checked by itself.
  for (std::size_t i = 0; i < 22; ++i) {
    EXPECT_EQ(rows[i].size(), 81u) << "row " << i + 1;
    EXPECT_EQ(rows[i].back(), ' ') << "row " << i + 1;
  }
  EXPECT_EQ(rows[22], "  Do you require Personal History (Y/N)?");
  EXPECT_EQ(columnOf(rows[1], "P E R S O N A L   S T A T I S T I C S"), 22);
  EXPECT_EQ(columnOf(rows[2], "SUBJECT:"), 3);

  ASSERT_EQ(statisticsFields().size(), 22u);
  for (const StatisticsField& value : statisticsFields()) {
    // value.row counts from 1 and the vector from 0, so the label row is at row - 1 and the
    // underline, one row lower, at row.
    const std::string& labelRow = rows[value.row - 1];
    const std::string& underlineRow = rows[value.row];
    SCOPED_TRACE("value at row " + std::to_string(value.row) + ", column " + std::to_string(value.column));
    // The underline below starts one column before the value.
    EXPECT_NE(underlineRow.substr(value.column - 3, 1), thinLine(1));
    // For the remarks at row 12, column 46, index 44 is column 45, where the underline begins.
    // Index 43, column 44, must not belong to it.
    EXPECT_EQ(underlineRow.substr(value.column - 2, 1), thinLine(1));
    // The two clearance marks stand before their words, not after a colon. The mark at column 23
    // has Yes at column 25, and the one at column 31 has No at column 34.
    if (value.field == &TerminalState::clearanceYes) {
      EXPECT_EQ(labelRow.substr(value.column + 1, 3), "Yes");
    } else if (value.field == &TerminalState::clearanceNo) {
      EXPECT_EQ(labelRow.substr(value.column + 2, 2), "No");
    } else {
      EXPECT_EQ(labelRow.substr(value.column - 3, 2), ": ");
    }
  }
  TerminalState state;
  // The record lists pointers into the state in the order of the file. Comparing addresses shows
  // which member each entry is bound to; comparing values could not, as all of them are empty
  // here. Entry 2 is the birth date because the ssn is left out.
  std::vector<std::string*> record = statisticsRecord(state);
  ASSERT_EQ(record.size(), 21u);
  EXPECT_EQ(record.front(), &state.lastName);
  EXPECT_EQ(record[1], &state.firstNameMi);
  EXPECT_EQ(record[2], &state.birthDate);
  EXPECT_EQ(record.back(), &state.arrestRecord);
}

TEST(StatisticsForm, TemplateRowsCellByCell) {
  // Rows 1 to 22 carry one trailing space, which wraps onto the next row.
  std::vector<std::string> expected = {
      topEdge(),
      framedRow({{22, "P E R S O N A L   S T A T I S T I C S"}}),
      framedRow({{3, "SUBJECT:"}}),
      framedRow({{3, "Last Name:"}}),
      framedRow({thinRun(13, 36)}),
      framedRow({{3, "First Name/MI:"}, {38, "SSN:"}, {55, "Birth Date:"}}),
      framedRow({thinRun(17, 36), thinRun(42, 53), thinRun(66, 78)}),
      framedRow({{3, "Aliases:"}, {38, "Loyalty Index:"}, {57, "Rating:"}}),
      framedRow({thinRun(11, 36), thinRun(52, 55), thinRun(64, 78)}),
      framedRow({{3, "Last Known Address:"}, {48, "City:"}, {69, "State:"}}),
      framedRow({thinRun(22, 47), thinRun(53, 68), thinRun(75, 77)}),
      framedRow({{3, "Zip:"}, {15, "Phone:"}, {37, "Remarks:"}}),
      framedRow({thinRun(7, 13), thinRun(21, 35), thinRun(45, 78)}),
      framedRow({{3, "Political Affiliation:"}, {44, "Activity:"}}),
      framedRow({thinRun(25, 42), thinRun(53, 78)}),
      framedRow({{3, "Sexual Orientation:"}, {39, "Last Known Occupation:"}}),
      framedRow({thinRun(22, 37), thinRun(61, 78)}),
      framedRow({{3, "Security Clearance:"}, {25, "Yes"}, {34, "No"}, {39, "Level:"}, {57, "Risk Factor:"}}),
      framedRow({thinRun(22, 24), thinRun(30, 32), thinRun(45, 55), thinRun(69, 78)}),
      framedRow({{3, "Arrest Record:"}}),
      framedRow({thinRun(17, 78)}),
      bottomEdge(),
  };
  for (std::string& row : expected) row += ' ';
  // Added after the loop, since this row has no trailing space.
  expected.push_back("  Do you require Personal History (Y/N)?");
  expectRows(statisticsTemplate(), expected);
}

TEST(Statistics, DisplayModeDrawsTheFormAndWaitsForOneKey) {
  struct Case {
    const char* name;
    std::vector<Key> keys;
    TerminalScreen next;
    int beepsForOtherKeys;
  };
  const Key held = Key::character('x');
  // In the fifth case four keys come before the n but only three beeps are expected, so one of
  // them passes in silence. A held key beeps at each repeat, four times here.
  const std::vector<Case> cases = {
      {"Y", {Key::character('Y')}, TerminalScreen::HistoryGate, 0},
      {"y", {Key::character('y')}, TerminalScreen::HistoryGate, 0},
      {"N", {Key::character('N')}, TerminalScreen::AnotherCheck, 0},
      {"n", {Key::character('n')}, TerminalScreen::AnotherCheck, 0},
      {"other keys, then N",
       {Key::character(13), Key::character(' '), Key::extended(extendedCode::f1), Key::ctrlBreak(), Key::character('n')},
       TerminalScreen::AnotherCheck,
       3},
      {"a held key", {held, held, held, held, Key::character('Y')}, TerminalScreen::HistoryGate, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FlowRig rig;
    rig.flow.state.accessCode = "ORDINARY";
    fillForm(rig.flow.state, formValues);
    for (Key key : c.keys) rig.keys.press(key);

    EXPECT_EQ(runStatistics(rig.flow), c.next);
    expectScreen(rig.grid(), displayScreen(formValues));
    // The 1 is a bell that sounds even when the first key is a valid answer.
    EXPECT_EQ(rig.display.bells, 1 + c.beepsForOtherKeys);
    // The accepted key is stored as typed, so y is not turned into Y.
    EXPECT_EQ(rig.flow.state.statisticsKey, std::string(1, static_cast<char>(c.keys.back().code)));
  }
}

TEST(Statistics, ValueTooLongForItsRowStartsTheNextRow) {
  struct Case {
    std::size_t length;
    int row;
    int column;
  };
  // Remarks stand at row 12, column 46: 35 columns of room.
  for (const Case& c : {Case{35, 12, 46}, Case{36, 13, 1}}) {
    SCOPED_TRACE(c.length);
    FlowRig rig;
    rig.flow.state.remarks = std::string(c.length, 'R');
    rig.keys.type("N");
    runStatistics(rig.flow);

    ExpectedScreen screen(15, 1);
    screen.putRows(statisticsTemplate(), 15, 1);
    // From column 46, 36 characters would end at column 81. The whole text then moves to row 13,
    // column 1, over the underline, instead of being split at the edge.
    screen.put(c.row, c.column, rig.flow.state.remarks, 10, 1);
    expectScreen(rig.grid(), screen);
  }
}

TEST(Statistics, InputModeTakesEveryValueAndWritesTheRecordWithoutSsn) {
  // Both spellings have to open input mode on this screen.
  for (const char* code : {"KOBRA", "Kobra"}) {
    SCOPED_TRACE(code);
    FlowRig rig;
    rig.flow.state.accessCode = code;
    // Old text in every field makes the test fail if an entry starts from what the state held
    // before.
    fillForm(rig.flow.state, std::vector<std::string>(22, "OLD"));
    for (const std::string& value : formValues) rig.keys.line(value);

    EXPECT_EQ(runStatistics(rig.flow), TerminalScreen::HistoryGate);

    // Every entry started empty: the typed text alone stands at each place.
    ExpectedScreen screen = displayScreen(formValues);
    // The trailing spaces cover the question that the template put on the same row.
    screen.put(23, 1, "INPUT MODE                                ", 15, 1);
    expectScreen(rig.grid(), screen);
    // The ssn is typed and stays in the state, but it must not reach the file.
    EXPECT_EQ(rig.directory.read("DOE.DAT"), recordLine(withoutSsn(formValues)));
    EXPECT_EQ(rig.flow.state.ssn, "123-45-6789");
    EXPECT_EQ(rig.console.state().cursorRow, 23);
    EXPECT_EQ(rig.console.state().cursorColumn, 42);
  }
}

// Lets the name inside a record differ from the name of its file.
std::vector<std::string> storedRecord(const std::string& lastName) {
  std::vector<std::string> record = withoutSsn(formValues);
  record.front() = lastName;
  return record;
}

const std::vector<std::string> historyFile = {"H1", "H2", "H3", "H4", "H5", "H6", "H7", "H8",
                                               "H9", "H10", "H11", "H12", "H13", "H14", "H15"};

TEST(SubjectEntry, ReadsBothRecordsUnderTheStoredLastName) {
  FlowRig rig;
  // SMITH.DAT holds the name JONES, so the history has to come from JONES.HST. The item added at
  // the end makes 22 where 21 are read, and must do no harm.
  std::vector<std::string> longer = storedRecord("JONES");
  longer.push_back("EXTRA ITEM");
  rig.directory.write("SMITH.DAT", recordLine(longer));
  rig.directory.write("JONES.HST", recordLine(historyFile));
  rig.flow.state.accessCode = "ORDINARY";
  rig.keys.line("smith");
  rig.keys.line("JOHN");
  rig.keys.line("999-99-9999");

  EXPECT_EQ(runSubjectEntry(rig.flow), TerminalScreen::Statistics);

  // The trap stays in force after a lookup that went well.
  EXPECT_EQ(rig.flow.trap, ErrorTrap::noFileTrap);
  const TerminalState& state = rig.flow.state;
  EXPECT_EQ(state.lastName, "JONES");
  // The typed first name and the stored JOHN Q are separate members. The ssn is the typed one,
  // because the file has none.
  EXPECT_EQ(state.firstName, "JOHN");
  EXPECT_EQ(state.firstNameMi, "JOHN Q");
  EXPECT_EQ(state.ssn, "999-99-9999");
  EXPECT_EQ(state.arrestRecord, "NONE");
  EXPECT_EQ(state.historyLines.front(), "H1");
  EXPECT_EQ(state.historyLines.back(), "H15");
}

TEST(SubjectEntry, LookupFailuresLeaveWhatWasReadAndPutTheNoFileTrapInForce) {
  struct Case {
    const char* name;
    std::string typedLastName;
    std::vector<std::pair<std::string, std::string>> files;
    std::string lastNameAfter;
  };
  // Leaves 20 of the 21 items, so reading fails at the last one, after the name was read.
  std::vector<std::string> shortRecord = storedRecord("SHORT");
  shortRecord.pop_back();
  // In the third case DOE.DAT holds the name ROE. DOE.HST exists, but ROE.HST is the file wanted,
  // so the lookup fails with ROE already in the state. Where no statistics file is found, the
  // typed name stays.
  const std::vector<Case> cases = {
      {"no statistics file", "NOBODY", {}, "NOBODY"},
      {"no history file", "DOE", {{"DOE.DAT", recordLine(storedRecord("DOE"))}}, "DOE"},
      {"stored name without history", "DOE", {{"DOE.DAT", recordLine(storedRecord("ROE"))}, {"DOE.HST", recordLine(historyFile)}}, "ROE"},
      {"short statistics record", "SHORT", {{"SHORT.DAT", recordLine(shortRecord)}}, "SHORT"},
      {"empty name", "", {}, ""},
      {"name of nine characters", "ABCDEFGHI", {}, "ABCDEFGHI"},
      {"name with a dot", "A.B", {}, "A.B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FlowRig rig;
    for (const auto& [name, bytes] : c.files) rig.directory.write(name, bytes);
    rig.keys.line(c.typedLastName);
    rig.keys.line("ANN");
    rig.keys.line("1");

    // The failure leaves the function, so the trap must already be set when it does; a caller can
    // then tell from it what to show next.
    EXPECT_THROW(runSubjectEntry(rig.flow), RecordFileFailure);
    EXPECT_EQ(rig.flow.trap, ErrorTrap::noFileTrap);
    EXPECT_EQ(rig.flow.state.lastName, c.lastNameAfter);
  }
}

}  // namespace
}  // namespace orx::testing
