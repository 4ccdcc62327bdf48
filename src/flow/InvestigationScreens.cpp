/*
 * Shows or fills the investigative file form and asks whether another record is to be entered.
 * With the input-mode code the operator's entries go into the shared state and from there to the
 * .INV file; otherwise that file is read into the same state fields and displayed. The template
 * rows, the table of places and the list of field pointers must agree with one another. The
 * question screen repeats by returning itself until the answer is a plain yes or no.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "flow/RecordScreens.hpp"

namespace orx {

namespace {

// Paired by position with the pointers from investigationRecord: three single values, then five
// lines of remarks on rows 17 to 21. The columns clear the labels: "By:" at column 43 ends at 45,
// and its value starts at 47.
constexpr FormPlace investigationForm[] = {
    {9, 47, Colour::LightGreen},  // surveillance ordered by
    {11, 43, Colour::LightGreen}, // type of tap
    {13, 21, Colour::LightGreen}, // other procedures
    {17, 3, Colour::LightGreen},  {18, 3, Colour::LightGreen}, {19, 3, Colour::LightGreen}, {20, 3, Colour::LightGreen}, {21, 3, Colour::LightGreen},  // remarks
};

constexpr std::size_t investigationInputLabelWidth = 40;
// What the another-record question clears before it asks: the label and an earlier question's answer.
constexpr std::size_t anotherRecordClearWidth = 54;
// The mark of a "Yes" or "No" box stands inside its brackets.
constexpr std::string_view checkBox = "[ ] ";

// Used both to print the label and, in runAnotherRecord, to measure how much of row 23 has to be
// cleared.
std::string investigationInputLabel(const ScreenTexts& texts) {
  return padded(texts.investigationInputMode, investigationInputLabelWidth);
}

// Name, number, date stamp and the two "Yes" marks that every investigative file carries.
void showSubject(Console& console, const TerminalState& state, const ScreenTexts& texts) {
  printAt(console, 5, 12, state.lastName);
  printAt(console, 5, 36, state.ssn);
  printAt(console, 5, 70, state.dateStamp);
  // The "Yes" boxes start at column 26 on row 9 and column 19 on row 11, so the cell inside the
  // brackets is one further right. The marks are fixed and are not part of the record.
  printAt(console, 9, 27, texts.investigationMark);
  printAt(console, 11, 20, texts.investigationMark);
}

}  // namespace

// Entry n of the list is screen row n. The boxes leave room for a "Yes" text of four characters:
// on row 9 it may fill columns 30 to 33, before the "No" box at 35.
std::vector<std::string> investigationTemplate(const ScreenTexts& t) {
  const std::string yes = std::string(checkBox) + t.investigationYes;
  const std::string no = std::string(checkBox) + t.investigationNo;
  return {
      frameEdge(true),
      frameRow({{columnCentredOn(centres::investigationTitle, t.investigationTitle), t.investigationTitle}}),
      frameRow(),
      frameRow(),
      frameRow({{3, t.investigationSubject}, {31, t.investigationSsn}, {57, t.investigationLastUpdate}}),
      frameRow(),
      frameRow(),
      frameRow(),
      frameRow({{3, t.investigationSurveillance}, {26, yes}, {35, no}, {43, t.investigationBy}}),
      frameRow(),
      frameRow({{3, t.investigationTap}, {19, yes}, {28, no}, {37, t.investigationType}, {59, t.investigationAuthority}}),
      frameRow(),
      frameRow({{3, t.investigationOtherProcedures}}),
      frameRow(),
      frameRow({{3, t.investigationRemarks}}),
      frameRow(),
      frameRow(),
      frameRow(),
      frameRow(),
      frameRow(),
      frameRow(),
      frameEdge(false),
  };
}

std::span<const FormPlace> investigationPlaces() { return investigationForm; }

// This is the order of entry on the form and also the order in which the .INV record is written
// and read, so a change here would put the values of existing files into the wrong fields.
std::vector<std::string*> investigationRecord(TerminalState& state) {
  std::vector<std::string*> fields = {&state.surveillanceBy, &state.tapType, &state.otherProcedures};
  for (std::string& line : state.investigationRemarks) fields.push_back(&line);
  return fields;
}

TerminalScreen runInvestigation(Flow& flow) {
  Console& console = flow.console;
  TerminalState& state = flow.state;
  console.setColors(Colour::BrightWhite, Colour::Blue, Colour::Blue);
  console.clearScreen();
  drawTemplate(console, investigationTemplate(flow.texts));
  const std::vector<std::string*> fields = investigationRecord(state);

  if (matchesCode(state.accessCode, flow.settings.inputModeCode)) {
    printAt(console, 23, 2, investigationInputLabel(flow.texts));
    console.setForeground(Colour::LightGreen);
    showSubject(console, state, flow.texts);
    enterFields(console, investigationForm, fields);
    // The pointers lead into the state, so recordValues picks up what enterFields has just stored;
    // this has to come after the entry.
    writeRecordFile(flow, state.lastName + ".INV", recordValues(fields));
    return TerminalScreen::AnotherRecord;
  }

  // A missing or short file fails here, before anything but the frame is on the screen.
  flow.records.readRecord(state.lastName + ".INV", fields);
  console.setForeground(Colour::LightGreen);
  showSubject(console, state, flow.texts);
  showFields(console, investigationForm, fields);
  return TerminalScreen::AnotherCheck;
}

TerminalScreen runAnotherRecord(Flow& flow) {
  Console& console = flow.console;
  TerminalState& state = flow.state;
  const std::string& question = flow.texts.anotherRecordQuestion;
  // Blanks out the widest of the three. The built-in question has 46 characters, so the fixed 54
  // decides; a question text longer than that clears its own full width.
  printAt(console, 23, 2,
          std::string(std::max({anotherRecordClearWidth, investigationInputLabel(flow.texts).size(), question.size()}),
                      ' '));
  console.locate(23, 2);
  state.anotherRecordAnswer = console.readLine(question, false);
  const std::string& answer = state.anotherRecordAnswer;
  // Only the exact single letters count. An empty line or "yes" falls through to the beep, and the
  // question is asked again.
  if (answer == "N" || answer == "n") {
    console.setColors(Colour::White, Colour::Black, Colour::Black);
    console.clearScreen();
    return TerminalScreen::End;
  }
  // A yes goes on at the statistics form, not at the subject lookup.
  if (answer == "Y" || answer == "y") return TerminalScreen::Statistics;
  console.beep();
  return TerminalScreen::AnotherRecord;
}

}  // namespace orx
