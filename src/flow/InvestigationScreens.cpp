#include <string>
#include <vector>

#include "flow/RecordScreens.hpp"

namespace orx {

namespace {

constexpr FormPlace investigationForm[] = {
    {9, 47, Colour::LightGreen},  // surveillance ordered by
    {11, 43, Colour::LightGreen}, // type of tap
    {13, 21, Colour::LightGreen}, // other procedures
    {17, 3, Colour::LightGreen},  {18, 3, Colour::LightGreen}, {19, 3, Colour::LightGreen}, {20, 3, Colour::LightGreen}, {21, 3, Colour::LightGreen},  // remarks
};

const std::string investigationInputLabel = "INPUT MODE                              ";

// Name, number, date stamp and the two "Yes" marks that every investigative file carries.
void showSubject(Console& console, const TerminalState& state) {
  printAt(console, 5, 12, state.lastName);
  printAt(console, 5, 36, state.ssn);
  printAt(console, 5, 70, state.dateStamp);
  printAt(console, 9, 27, "X");
  printAt(console, 11, 20, "X");
}

}  // namespace

const std::vector<std::string>& investigationTemplate() {
  static const std::vector<std::string> rows = {
      frameEdge(true),
      frameRow({{23, "I N V E S T I G A T I V E   F I L E"}}),
      frameRow(),
      frameRow(),
      frameRow({{3, "SUBJECT:"}, {31, "SSN:"}, {57, "LAST UPDATE:"}}),
      frameRow(),
      frameRow(),
      frameRow(),
      frameRow({{3, "Surviellance Ordered:"}, {26, "[ ] Yes"}, {35, "[ ] No"}, {43, "By:"}}),
      frameRow(),
      frameRow({{3, "Telephone Tap:"}, {19, "[ ] Yes"}, {28, "[ ] No"}, {37, "Type:"}, {59, "Authority Code: 27A"}}),
      frameRow(),
      frameRow({{3, "Other Procedures:"}}),
      frameRow(),
      frameRow({{3, "Remarks:"}}),
      frameRow(),
      frameRow(),
      frameRow(),
      frameRow(),
      frameRow(),
      frameRow(),
      frameEdge(false),
  };
  return rows;
}

std::span<const FormPlace> investigationPlaces() { return investigationForm; }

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
  drawTemplate(console, investigationTemplate());
  const std::vector<std::string*> fields = investigationRecord(state);

  if (matchesCode(state.accessCode, flow.settings.inputModeCode)) {
    printAt(console, 23, 2, investigationInputLabel);
    console.setForeground(Colour::LightGreen);
    showSubject(console, state);
    enterFields(console, investigationForm, fields);
    writeRecordFile(flow, state.lastName + ".INV", recordValues(fields));
    return TerminalScreen::AnotherRecord;
  }

  // A missing or short file fails here, before anything but the frame is on the screen.
  flow.records.readRecord(state.lastName + ".INV", fields);
  console.setForeground(Colour::LightGreen);
  showSubject(console, state);
  showFields(console, investigationForm, fields);
  return TerminalScreen::AnotherCheck;
}

TerminalScreen runAnotherRecord(Flow& flow) {
  Console& console = flow.console;
  TerminalState& state = flow.state;
  printAt(console, 23, 2, std::string(54, ' '));
  console.locate(23, 2);
  state.anotherRecordAnswer = console.readLine("WOULD YOU LIKE TO INPUT ANOTHER RECORD (Y/N)? ", false);
  const std::string& answer = state.anotherRecordAnswer;
  if (answer == "N" || answer == "n") {
    console.setColors(Colour::White, Colour::Black, Colour::Black);
    console.clearScreen();
    return TerminalScreen::End;
  }
  if (answer == "Y" || answer == "y") return TerminalScreen::Statistics;
  console.beep();
  return TerminalScreen::AnotherRecord;
}

}  // namespace orx
