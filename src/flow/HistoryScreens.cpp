#include <string>
#include <vector>

#include "flow/RecordScreens.hpp"

namespace orx {

namespace {

// Five sections of three lines: the first on the heading row two columns after the colon, the other
// two at column 3 below it; odd lines bright white, even lines light green.
constexpr FormPlace historyForm[] = {
    {7, 32, Colour::BrightWhite}, {8, 3, Colour::LightGreen},  {9, 3, Colour::BrightWhite},   // military
    {10, 34, Colour::LightGreen}, {11, 3, Colour::BrightWhite}, {12, 3, Colour::LightGreen},  // employment
    {13, 31, Colour::BrightWhite}, {14, 3, Colour::LightGreen}, {15, 3, Colour::BrightWhite},  // marital
    {16, 32, Colour::LightGreen}, {17, 3, Colour::BrightWhite}, {18, 3, Colour::LightGreen},  // criminal
    {19, 10, Colour::BrightWhite}, {20, 3, Colour::LightGreen}, {21, 3, Colour::BrightWhite},  // other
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
  console.setColors(Colour::Yellow, Colour::Blue, Colour::Blue);
  console.clearScreen();
  drawTemplate(console, historyTemplate());

  // Only the all-capitals input-mode code opens the history for entry.
  if (!matchesCapitalsOnly(state.accessCode, flow.settings.inputModeCode)) {
    showSubject(console, state);
    showFields(console, historyForm, historyRecord(state));
    console.setForeground(Colour::Yellow);
    return TerminalScreen::AnotherCheck;
  }

  printAt(console, 23, 2, historyInputLabel);
  showSubject(console, state);
  enterFields(console, historyForm, historyRecord(state));
  writeRecordFile(flow, state.lastName + ".HST", recordValues(historyRecord(state)));
  printAt(console, 23, 2, "WOULD YOU LIKE TO CREATE AN INVESTIGATIVE FILE (Y/N)?");
  if (waitForYesOrNo(console, state.investigationKey)) return TerminalScreen::Investigation;
  console.setColors(Colour::White, Colour::Black, Colour::Black);
  console.clearScreen();
  return TerminalScreen::End;
}

TerminalScreen runSpecialAccess(Flow& flow) {
  Console& console = flow.console;
  TerminalState& state = flow.state;
  console.clearScreen();
  console.setColors(Colour::BrightWhite, Colour::Red, Colour::Red);
  console.clearScreen();
  console.beep();
  console.beep();
  console.setForeground(Colour::blinking(Colour::Yellow));
  printAt(console, 7, 27, "***** ACCESS DENIED *****");
  console.setForeground(Colour::BrightWhite);
  printAt(console, 12, 30, "FILE BEING UPDATED");
  console.setForeground(Colour::blinking(Colour::Yellow));
  printAt(console, 15, 25, "Special Access Code Required");
  console.setForeground(Colour::Yellow);
  console.locate(22, 2);
  state.specialCode = console.readLine("ENTER SPECIAL ACCESS CODE: ", false);
  const bool alarm = firstCharacterValue(state.specialCode) > flow.settings.lockThreshold;
  flow.events.specialAccess(alarm);
  return alarm ? TerminalScreen::IntrusionAlarm : TerminalScreen::Investigation;
}

}  // namespace orx
