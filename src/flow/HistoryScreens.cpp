/*
 * Leads the run into the personal history: a gate, the history form and the special-access screen.
 * The gate picks one of the two screens from the first character of the access code. The form
 * either takes new lines from the operator and writes them to a file, or displays what
 * historyLines in the shared state already holds. Control passes by return value: a run function
 * names the next screen and does not call it.
 */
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

// Width of the padded input label on row 23. The question that follows on that row is padded to
// the same size, so that a shorter question leaves none of the label standing.
constexpr std::size_t historyInputLabelWidth = 35;

// The columns leave one blank after the built-in labels: "SUBJECT:" fills columns 3 to 10 and
// "SSN:" 26 to 29, so the values start at 12 and 31, above the thin lines of row 5.
void showSubject(Console& console, const TerminalState& state) {
  printAt(console, 4, 12, state.lastName);
  printAt(console, 4, 31, state.ssn);
}

}  // namespace

// An entry's position in the list is its screen row and must agree with historyForm: the military
// heading is the seventh entry, and its first value stands on row 7. Adding or removing a row
// shifts all that follow.
std::vector<std::string> historyTemplate(const ScreenTexts& t) {
  return {
      frameEdge(true),
      frameRow({{columnCentredOn(centres::historyTitle, t.historyTitle), t.historyTitle}}),
      frameRow(),
      frameRow({{3, t.historySubject}, {26, t.historySsn}}),
      frameRow({{11, thinLine(14)}, {30, thinLine(12)}}),
      frameRow(),
      frameRow({{3, t.historyMilitary}}),
      frameRow(),
      frameRow(),
      frameRow({{3, t.historyEmployment}}),
      frameRow(),
      frameRow(),
      frameRow({{3, t.historyMarital}}),
      frameRow(),
      frameRow(),
      frameRow({{3, t.historyCriminal}}),
      frameRow(),
      frameRow(),
      frameRow({{3, t.historyOther}}),
      frameRow(),
      frameRow(),
      frameEdge(false),
  };
}

std::span<const FormPlace> historyPlaces() { return historyForm; }

// The pointers lead into the state itself, so what is entered through them lands there, and they
// hold only as long as the state does. Their order must match historyForm, as places and fields
// are paired by position.
std::vector<std::string*> historyRecord(TerminalState& state) {
  std::vector<std::string*> fields;
  for (std::string& line : state.historyLines) fields.push_back(&line);
  return fields;
}

// The comparison is strict. With a threshold of 64, a first character valued 65 goes to special
// access and one valued 64 goes to the history.
TerminalScreen runHistoryGate(Flow& flow) {
  return firstCharacterValue(flow.state.accessCode) > flow.settings.lockThreshold ? TerminalScreen::SpecialAccess
                                                                                   : TerminalScreen::History;
}

TerminalScreen runHistory(Flow& flow) {
  Console& console = flow.console;
  TerminalState& state = flow.state;
  console.setColors(Colour::Yellow, Colour::Blue, Colour::Blue);
  console.clearScreen();
  drawTemplate(console, historyTemplate(flow.texts));

  // Only the all-capitals input-mode code opens the history for entry.
  if (!matchesCapitalsOnly(state.accessCode, flow.settings.inputModeCode)) {
    showSubject(console, state);
    showFields(console, historyForm, historyRecord(state));
    // The fields are drawn in their own foregrounds, so yellow is set again before the next screen
    // takes over.
    console.setForeground(Colour::Yellow);
    return TerminalScreen::AnotherCheck;
  }

  const std::string inputLabel = padded(flow.texts.historyInputMode, historyInputLabelWidth);
  printAt(console, 23, 2, inputLabel);
  showSubject(console, state);
  enterFields(console, historyForm, historyRecord(state));
  // The record is written before the question is asked, so a "N" does not discard the lines just
  // entered.
  writeRecordFile(flow, state.lastName + ".HST", recordValues(historyRecord(state)));
  printAt(console, 23, 2, padded(flow.texts.historyCreateFile, inputLabel.size()));
  if (waitForYesOrNo(console, state.investigationKey)) return TerminalScreen::Investigation;
  console.setColors(Colour::White, Colour::Black, Colour::Black);
  console.clearScreen();
  return TerminalScreen::End;
}

// Judges the special code by the same strict first-character test as the gate: above the threshold
// leads to the alarm, otherwise the investigative file opens.
TerminalScreen runSpecialAccess(Flow& flow) {
  Console& console = flow.console;
  TerminalState& state = flow.state;
  console.clearScreen();
  console.setColors(Colour::BrightWhite, Colour::Red, Colour::Red);
  console.clearScreen();
  console.beep();
  console.beep();
  console.setForeground(Colour::blinking(Colour::Yellow));
  const ScreenTexts& texts = flow.texts;
  printAt(console, 7, columnCentredOn(centres::accessDenied, texts.accessDenied), texts.accessDenied);
  console.setForeground(Colour::BrightWhite);
  printAt(console, 12, columnCentredOn(centres::fileBeingUpdated, texts.fileBeingUpdated), texts.fileBeingUpdated);
  console.setForeground(Colour::blinking(Colour::Yellow));
  printAt(console, 15, columnCentredOn(centres::specialCodeRequired, texts.specialCodeRequired),
          texts.specialCodeRequired);
  console.setForeground(Colour::Yellow);
  console.locate(22, 2);
  state.specialCode = console.readLine(texts.specialCodePrompt, false);
  const bool alarm = firstCharacterValue(state.specialCode) > flow.settings.lockThreshold;
  // Watchers are told the outcome before the next screen starts, and the code typed is not passed
  // to them.
  flow.events.specialAccess(alarm);
  return alarm ? TerminalScreen::IntrusionAlarm : TerminalScreen::Investigation;
}

}  // namespace orx
