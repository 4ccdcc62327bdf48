#include <string>
#include <vector>

#include "flow/RecordScreens.hpp"

namespace orx {

namespace {

// Five sections of three lines: the first on the heading row two columns after the colon, the other
// two at column 3 below it; odd lines bright white, even lines light green.
constexpr FormPlace historyForm[] = {
    {7, 32, 15}, {8, 3, 10},  {9, 3, 15},   // military
    {10, 34, 10}, {11, 3, 15}, {12, 3, 10},  // employment
    {13, 31, 15}, {14, 3, 10}, {15, 3, 15},  // marital
    {16, 32, 10}, {17, 3, 15}, {18, 3, 10},  // criminal
    {19, 10, 15}, {20, 3, 10}, {21, 3, 15},  // other
};

const std::string historyInputLabel = "INPUT MODE                         ";

void showSubject(Console& console, const TerminalState& state) {
  printAt(console, 4, 12, state.lastName);
  printAt(console, 4, 31, state.ssn);
}

}  // namespace

const std::vector<std::string>& historyTemplate() {
  static const std::vector<std::string> rows = {
      frameEdge(true),
      frameRow({{26, "P E R S O N A L   H I S T O R Y"}}),
      frameRow(),
      frameRow({{3, "SUBJECT:"}, {26, "SSN:"}}),
      frameRow({{11, thinLine(14)}, {30, thinLine(12)}}),
      frameRow(),
      frameRow({{3, "MILITARY BACKGROUND (BRIEF):"}}),
      frameRow(),
      frameRow(),
      frameRow({{3, "EMPLOYMENT BACKGROUND (BRIEF):"}}),
      frameRow(),
      frameRow(),
      frameRow({{3, "MARITAL BACKGROUND (BRIEF):"}}),
      frameRow(),
      frameRow(),
      frameRow({{3, "CRIMINAL BACKGROUND (BRIEF):"}}),
      frameRow(),
      frameRow(),
      frameRow({{3, "OTHER:"}}),
      frameRow(),
      frameRow(),
      frameEdge(false),
  };
  return rows;
}

std::span<const FormPlace> historyPlaces() { return historyForm; }

std::vector<std::string*> historyRecord(TerminalState& state) {
  std::vector<std::string*> fields;
  for (std::string& line : state.historyLines) fields.push_back(&line);
  return fields;
}

TerminalScreen runHistoryGate(Flow& flow) {
  return firstCharacterValue(flow.state.accessCode) > flow.settings.lockThreshold ? TerminalScreen::SpecialAccess
                                                                                   : TerminalScreen::History;
}

TerminalScreen runHistory(Flow& flow) {
  Console& console = flow.console;
  TerminalState& state = flow.state;
  console.setColors(14, 1, 1);
  console.clearScreen();
  drawTemplate(console, historyTemplate());

  // Only the all-capitals input-mode code opens the history for entry.
  if (!matchesCapitalsOnly(state.accessCode, flow.settings.inputModeCode)) {
    showSubject(console, state);
    showFields(console, historyForm, historyRecord(state));
    console.setForeground(14);
    return TerminalScreen::AnotherCheck;
  }

  printAt(console, 23, 2, historyInputLabel);
  showSubject(console, state);
  enterFields(console, historyForm, historyRecord(state));
  flow.records.writeRecord(state.lastName + ".HST", recordValues(historyRecord(state)));
  printAt(console, 23, 2, "WOULD YOU LIKE TO CREATE AN INVESTIGATIVE FILE (Y/N)?");
  if (waitForYesOrNo(console, state.investigationKey)) return TerminalScreen::Investigation;
  console.setColors(7, 0, 0);
  console.clearScreen();
  return TerminalScreen::End;
}

TerminalScreen runSpecialAccess(Flow& flow) {
  Console& console = flow.console;
  TerminalState& state = flow.state;
  console.clearScreen();
  console.setColors(15, 4, 4);
  console.clearScreen();
  console.beep();
  console.beep();
  console.setForeground(30);
  printAt(console, 7, 27, "***** ACCESS DENIED *****");
  console.setForeground(15);
  printAt(console, 12, 30, "FILE BEING UPDATED");
  console.setForeground(30);
  printAt(console, 15, 25, "Special Access Code Required");
  console.setForeground(14);
  console.locate(22, 2);
  state.specialCode = console.readLine("ENTER SPECIAL ACCESS CODE: ", false);
  return firstCharacterValue(state.specialCode) > flow.settings.lockThreshold ? TerminalScreen::IntrusionAlarm
                                                                              : TerminalScreen::Investigation;
}

}  // namespace orx
