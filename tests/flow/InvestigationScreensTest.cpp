/*
 * Checks the investigative file form, the question for another record and the input loop as a
 * whole. The form tests compare the template and its places; the screen tests run one screen
 * function and compare the grid with the frame and, over it, the values. In display mode the eight
 * fields come from the subject's .INV file, in input mode they come from the keys and go into that
 * file. The loop test runs the driver instead, so there each screen's result leads to the next
 * until N ends the flow.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FlowRig.hpp"
#include "ScreenChecks.hpp"
#include "flow/RecordScreens.hpp"

namespace orx::testing {
namespace {

const std::vector<std::string> fields = {"DIRECTOR", "WIRE", "MAIL COVER", "R1", "R2", "R3", "R4", "R5"};

void prepareSubject(TerminalState& state, const char* accessCode) {
  state.accessCode = accessCode;
  state.lastName = "DOE";
  state.ssn = "123-45-6789";
  state.dateStamp = "03/05/24";
}

// The frame in bright white on blue, with whatever the screen drew in light green after it.
ExpectedScreen frame() {
  ExpectedScreen screen(15, 1);
  screen.putRows(investigationTemplate(), 15, 1);
  return screen;
}

void putSubjectAndFields(ExpectedScreen& screen, const TerminalState& state, const std::vector<std::string>& values) {
  screen.put(5, 12, state.lastName, 10, 1);
  screen.put(5, 36, state.ssn, 10, 1);
  screen.put(5, 70, state.dateStamp, 10, 1);
  // The two marks are not among the record's fields. Each stands in the middle of a "Yes" box,
  // whose bracket opens at column 26 on row 9 and at column 19 on row 11.
  screen.put(9, 27, "X", 10, 1);
  screen.put(11, 20, "X", 10, 1);
  for (std::size_t i = 0; i < values.size(); ++i) {
    screen.put(investigationPlaces()[i].row, investigationPlaces()[i].column, values[i], 10, 1);
  }
}

TEST(InvestigationForm, FollowsItsLayoutRules) {
  const std::vector<std::string>& rows = investigationTemplate();
  ASSERT_EQ(rows.size(), 22u);
  for (const std::string& row : rows) EXPECT_EQ(row.size(), 80u);
  EXPECT_EQ(columnOf(rows[1], "I N V E S T I G A T I V E   F I L E"), 23);
  EXPECT_EQ(columnOf(rows[8], "Surviellance Ordered:"), 3);
  // The fixed marks stand inside the "Yes" boxes.
  EXPECT_EQ(rows[8].substr(25, 3), "[ ]");
  EXPECT_EQ(columnOf(rows[8], "[ ] Yes"), 26);
  EXPECT_EQ(columnOf(rows[10], "[ ] Yes"), 19);
  EXPECT_EQ(columnOf(rows[10], "Authority Code: 27A"), 59);

  ASSERT_EQ(investigationPlaces().size(), 8u);
  // The first three values stand two columns after the colon of their labels; the remarks below
  // "Remarks:" at column 3.
  const char* labels[] = {"By:", "Type:", "Other Procedures:"};
  for (int i = 0; i < 3; ++i) {
    const FormPlace& place = investigationPlaces()[i];
    // The label's column plus its length is the column after the colon, and one more leaves a
    // blank: "By:" at column 43 gives 43 + 3 + 1 = 47.
    EXPECT_EQ(columnOf(rows[place.row - 1], labels[i]) + static_cast<int>(std::string(labels[i]).size()) + 1,
              place.column)
        << labels[i];
  }
  for (int i = 3; i < 8; ++i) {
    // The remarks run from row 17 at index 3 to row 21 at index 7, just above the bottom edge on
    // row 22.
    EXPECT_EQ(investigationPlaces()[i].row, 14 + i);
    EXPECT_EQ(investigationPlaces()[i].column, 3);
  }
}

TEST(InvestigationForm, TemplateRowsCellByCell) {
  std::vector<std::string> expected = {
      topEdge(),
      framedRow({{23, "I N V E S T I G A T I V E   F I L E"}}),
      framedRow(),
      framedRow(),
      framedRow({{3, "SUBJECT:"}, {31, "SSN:"}, {57, "LAST UPDATE:"}}),
      framedRow(),
      framedRow(),
      framedRow(),
      framedRow({{3, "Surviellance Ordered:"}, {26, "[ ] Yes"}, {35, "[ ] No"}, {43, "By:"}}),
      framedRow(),
      framedRow({{3, "Telephone Tap:"}, {19, "[ ] Yes"}, {28, "[ ] No"}, {37, "Type:"}, {59, "Authority Code: 27A"}}),
      framedRow(),
      framedRow({{3, "Other Procedures:"}}),
      framedRow(),
      framedRow({{3, "Remarks:"}}),
  };
  expected.insert(expected.end(), 6, framedRow());
  expected.push_back(bottomEdge());
  expectRows(investigationTemplate(), expected);
}

TEST(Investigation, DisplayModeShowsTheFileWithTodaysDate) {
  std::vector<std::string> longer = fields;
  // A ninth field is no error: the screen shows the first eight. The date comes from the state, as
  // the record has no field for it.
  longer.push_back("NOT SHOWN");
  FlowRig rig;
  rig.directory.write("DOE.INV", recordLine(longer));
  prepareSubject(rig.flow.state, "ORDINARY");

  EXPECT_EQ(runInvestigation(rig.flow), TerminalScreen::AnotherCheck);
  ExpectedScreen screen = frame();
  putSubjectAndFields(screen, rig.flow.state, fields);
  expectScreen(rig.grid(), screen);
}

TEST(Investigation, DisplayModeFailsBeforeDrawingAnyValue) {
  std::vector<std::string> shortRecord = fields;
  shortRecord.pop_back();
  for (bool present : {false, true}) {
    SCOPED_TRACE(present ? "short file" : "no file");
    FlowRig rig;
    if (present) rig.directory.write("DOE.INV", recordLine(shortRecord));
    prepareSubject(rig.flow.state, "ORDINARY");
    EXPECT_THROW(runInvestigation(rig.flow), RecordFileFailure);
    // The bare frame, without name, date or marks, shows that the record is read after the frame
    // is drawn and before any value is. Seven fields fail in the same way as a missing file.
    expectScreen(rig.grid(), frame());
  }
}

TEST(Investigation, InputModeTakesTheEightFieldsAndWritesTheFile) {
  // Unlike the history form, this one opens for entry with "Kobra" as well.
  for (const char* code : {"KOBRA", "Kobra"}) {
    SCOPED_TRACE(code);
    FlowRig rig;
    prepareSubject(rig.flow.state, code);
    rig.flow.state.surveillanceBy = "OLD";
    for (const std::string& field : fields) rig.keys.line(field);

    EXPECT_EQ(runInvestigation(rig.flow), TerminalScreen::AnotherRecord);
    EXPECT_EQ(rig.directory.read("DOE.INV"), recordLine(fields));
    ExpectedScreen screen = frame();
    screen.put(23, 2, "INPUT MODE                              ", 15, 1);
    putSubjectAndFields(screen, rig.flow.state, fields);
    expectScreen(rig.grid(), screen);
  }
}

TEST(AnotherRecord, OnlyTheSingleLettersAnswer) {
  struct Case {
    const char* answer;
    TerminalScreen next;
    int beeps;
  };
  // A longer answer is refused even if it starts with the right letter: "yes" rings once and gives
  // the same screen as the next one, so the question is put again.
  for (const Case& c : {Case{"Y", TerminalScreen::Statistics, 0}, Case{"y", TerminalScreen::Statistics, 0},
                        Case{"N", TerminalScreen::End, 0}, Case{"n", TerminalScreen::End, 0},
                        Case{"yes", TerminalScreen::AnotherRecord, 1}, Case{"NO", TerminalScreen::AnotherRecord, 1},
                        Case{"", TerminalScreen::AnotherRecord, 1}}) {
    SCOPED_TRACE(std::string("answer '") + c.answer + "'");
    FlowRig rig;
    rig.console.setColors(10, 1, 1);
    rig.console.clearScreen();
    printAt(rig.console, 23, 1, "#INPUT MODE AND MORE THAN FIFTY-FIVE COLUMNS OF OLD TEXT ON ROW 23");
    rig.keys.line(c.answer);

    EXPECT_EQ(runAnotherRecord(rig.flow), c.next);
    EXPECT_EQ(rig.flow.state.anotherRecordAnswer, c.answer);
    EXPECT_EQ(rig.display.bells, c.beeps);
    if (c.next == TerminalScreen::End) {
      expectScreen(rig.grid(), ExpectedScreen(7, 0));
    } else {
      // Columns 2 to 55 cleared under the question; the rest of the row stays.
      ExpectedScreen screen(10, 1);
      screen.put(23, 1, "#INPUT MODE AND MORE THAN FIFTY-FIVE COLUMNS OF OLD TEXT ON ROW 23", 10, 1);
      // The old text fills columns 1 to 66. Blanking 54 columns from column 2 ends at column 55,
      // so the "#" and the "T ON ROW 23" from column 56 on survive.
      screen.put(23, 2, std::string(54, ' '), 10, 1);
      screen.put(23, 2, std::string("WOULD YOU LIKE TO INPUT ANOTHER RECORD (Y/N)? ") + c.answer, 10, 1);
      expectScreen(rig.grid(), screen);
    }
  }
}

// Types one subject's three forms in input mode.
void typeSubject(ScriptedKeys& keys, const std::string& lastName, const std::string& tag, char anotherRecord) {
  keys.line(lastName);
  for (int i = 2; i <= 22; ++i) keys.line(tag + std::to_string(i));
  for (int i = 1; i <= 15; ++i) keys.line(tag + "H" + std::to_string(i));
  // This question takes a bare key; an Enter here would be read as an empty first field of the
  // next form. The question for another record takes a whole line.
  keys.type("Y");
  for (int i = 1; i <= 8; ++i) keys.line(tag + "I" + std::to_string(i));
  keys.line(std::string(1, anotherRecord));
}

std::vector<std::string> numbered(const std::string& prefix, int from, int to) {
  std::vector<std::string> texts;
  for (int i = from; i <= to; ++i) texts.push_back(prefix + std::to_string(i));
  return texts;
}

TEST(InputModeLoop, EachPassWritesTheThreeFilesOfItsLastName) {
  FlowRig rig;
  rig.flow.state.accessCode = "KOBRA";
  typeSubject(rig.keys, "FIRST", "A", 'Y');
  typeSubject(rig.keys, "second", "B", 'N');

  EXPECT_EQ(rig.run(TerminalScreen::Statistics), 0);
  // Nothing left over means that both passes read exactly the keys of their forms, and that the
  // second began without asking for the access code again.
  EXPECT_EQ(rig.keys.remaining(), 0u);
  for (const auto& [name, tag] : {std::pair{"FIRST", "A"}, std::pair{"SECOND", "B"}}) {
    SCOPED_TRACE(name);
    std::vector<std::string> statistics = numbered(tag, 2, 22);
    statistics.erase(statistics.begin() + 1);  // the ssn is stored nowhere
    // The file name is in capitals, but the record keeps the name as it was typed. Both names are
    // character pointers, so the std::string is needed to compare their text.
    statistics.insert(statistics.begin(), name == std::string("FIRST") ? "FIRST" : "second");
    EXPECT_EQ(rig.directory.read(std::string(name) + ".DAT"), recordLine(statistics));
    EXPECT_EQ(rig.directory.read(std::string(name) + ".HST"), recordLine(numbered(std::string(tag) + "H", 1, 15)));
    EXPECT_EQ(rig.directory.read(std::string(name) + ".INV"), recordLine(numbered(std::string(tag) + "I", 1, 8)));
  }
  expectScreen(rig.grid(), ExpectedScreen(7, 0));
}

}  // namespace
}  // namespace orx::testing
