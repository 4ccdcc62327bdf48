/*
 * Looks a subject up by name, then shows or takes the statistics form. One table of row, column
 * and TerminalState member drives the drawing, the typing and the order of values in the .DAT
 * file. The subject entry fills the state from the record files and passes on to the form, where
 * the access code decides between typing a new record and showing the loaded one. The state
 * carries the data from one screen to the next.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "flow/RecordScreens.hpp"

namespace orx {

namespace {

// A run of thin lines under a value, from column `from` to column `to`.
TextAt underline(int from, int to) { return {from, thinLine(to - from + 1)}; }

// A statistics frame row: the 80 columns and the trailing space that wraps onto the next row.
std::string wrapping(std::string row) { return row + " "; }

// Row, column and target of each value, in typing order. A row is the line's place in
// statisticsTemplate counted from 1, and a column is one more than the start of the value's
// underline there: lastName at 14 goes with underline(13, 36). Without ssn this is also the order
// of the .DAT file, so moving an entry would put the values of existing files into the wrong
// fields.
constexpr StatisticsField statisticsForm[] = {
    {4, 14, &TerminalState::lastName},
    {6, 18, &TerminalState::firstNameMi},
    {6, 43, &TerminalState::ssn},
    {6, 67, &TerminalState::birthDate},
    {8, 12, &TerminalState::aliases},
    {8, 53, &TerminalState::loyaltyIndex},
    {8, 65, &TerminalState::rating},
    {10, 23, &TerminalState::lastKnownAddress},
    {10, 54, &TerminalState::city},
    {10, 76, &TerminalState::addressState},
    {12, 8, &TerminalState::zip},
    {12, 22, &TerminalState::phone},
    {12, 46, &TerminalState::remarks},
    {14, 26, &TerminalState::politicalAffiliation},
    {14, 54, &TerminalState::activity},
    {16, 23, &TerminalState::sexualOrientation},
    {16, 62, &TerminalState::lastKnownOccupation},
    {18, 23, &TerminalState::clearanceYes},
    {18, 31, &TerminalState::clearanceNo},
    {18, 46, &TerminalState::clearanceLevel},
    {18, 70, &TerminalState::riskFactor},
    {20, 18, &TerminalState::arrestRecord},
};

// The input-mode label covers the Personal History question on row 23.
constexpr std::size_t statisticsInputLabelWidth = 42;
constexpr std::string_view questionIndent = "  ";

// The width is the larger of 42 and the indented question, so a longer question from the texts is
// covered to its end: one of 50 characters gives 2 + 50 = 52.
std::string statisticsInputLabel(const ScreenTexts& texts) {
  return padded(texts.statisticsInputMode,
                std::max(statisticsInputLabelWidth, questionIndent.size() + texts.statisticsQuestion.size()));
}

}  // namespace

// Only the labels come from the texts; underlines stand at fixed columns and must move together
// with statisticsForm. The question, the 23rd line, is the last and does not wrap.
std::vector<std::string> statisticsTemplate(const ScreenTexts& t) {
  return {
      wrapping(frameEdge(true)),
      wrapping(frameRow({{columnCentredOn(centres::statisticsTitle, t.statisticsTitle), t.statisticsTitle}})),
      wrapping(frameRow({{3, t.statisticsSubject}})),
      wrapping(frameRow({{3, t.statisticsLastName}})),
      wrapping(frameRow({underline(13, 36)})),
      wrapping(frameRow({{3, t.statisticsFirstName}, {38, t.statisticsSsn}, {55, t.statisticsBirthDate}})),
      wrapping(frameRow({underline(17, 36), underline(42, 53), underline(66, 78)})),
      wrapping(frameRow({{3, t.statisticsAliases}, {38, t.statisticsLoyaltyIndex}, {57, t.statisticsRating}})),
      wrapping(frameRow({underline(11, 36), underline(52, 55), underline(64, 78)})),
      wrapping(frameRow({{3, t.statisticsAddress}, {48, t.statisticsCity}, {69, t.statisticsState}})),
      wrapping(frameRow({underline(22, 47), underline(53, 68), underline(75, 77)})),
      wrapping(frameRow({{3, t.statisticsZip}, {15, t.statisticsPhone}, {37, t.statisticsRemarks}})),
      wrapping(frameRow({underline(7, 13), underline(21, 35), underline(45, 78)})),
      wrapping(frameRow({{3, t.statisticsPoliticalAffiliation}, {44, t.statisticsActivity}})),
      wrapping(frameRow({underline(25, 42), underline(53, 78)})),
      wrapping(frameRow({{3, t.statisticsSexualOrientation}, {39, t.statisticsOccupation}})),
      wrapping(frameRow({underline(22, 37), underline(61, 78)})),
      wrapping(frameRow({{3, t.statisticsClearance},
                         {25, t.statisticsClearanceYes},
                         {34, t.statisticsClearanceNo},
                         {39, t.statisticsLevel},
                         {57, t.statisticsRiskFactor}})),
      wrapping(frameRow({underline(22, 24), underline(30, 32), underline(45, 55), underline(69, 78)})),
      wrapping(frameRow({{3, t.statisticsArrestRecord}})),
      wrapping(frameRow({underline(17, 78)})),
      wrapping(frameEdge(false)),
      std::string(questionIndent) + t.statisticsQuestion,
  };
}

std::span<const StatisticsField> statisticsFields() { return statisticsForm; }

// The pointers lead into `state`, so the one list serves both for reading a record and for writing
// it, and must not outlive the state.
std::vector<std::string*> statisticsRecord(TerminalState& state) {
  std::vector<std::string*> fields;
  for (const StatisticsField& value : statisticsForm) {
    // The number is typed and shown but kept out of the file, which leaves 21 of the 22 values.
    // Loading a record therefore keeps the number typed at the subject entry.
    if (value.field != &TerminalState::ssn) fields.push_back(&(state.*value.field));
  }
  return fields;
}

std::vector<std::string> recordValues(const std::vector<std::string*>& fields) {
  std::vector<std::string> values;
  values.reserve(fields.size());
  for (const std::string* field : fields) values.push_back(*field);
  return values;
}

// Place i belongs to field i: `places` needs at least as many entries as `fields`, since the index
// is not checked.
void showFields(Console& console, std::span<const FormPlace> places, const std::vector<std::string*>& fields) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    console.setForeground(places[i].foreground);
    printAt(console, places[i].row, places[i].column, *fields[i]);
  }
}

// Each answer goes straight into its field, so an entry broken off midway keeps the lines already
// typed. `places` must be as long as `fields` here too.
void enterFields(Console& console, std::span<const FormPlace> places, const std::vector<std::string*>& fields) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    console.setForeground(places[i].foreground);
    console.locate(places[i].row, places[i].column);
    *fields[i] = console.readLine("", true);
  }
}

// `key` is overwritten by every poll and ends as the accepted letter in the case it was typed.
bool waitForYesOrNo(Console& console, std::string& key) {
  for (;;) {
    key = console.pollKey();
    // An empty string means no key yet: poll again without a beep.
    if (key.empty()) continue;
    if (key == "Y" || key == "y") return true;
    if (key == "N" || key == "n") return false;
    console.beep();
  }
}

TerminalScreen runSubjectEntry(Flow& flow) {
  Console& console = flow.console;
  TerminalState& state = flow.state;
  console.setColors(Colour::Yellow, Colour::Blue, Colour::Blue);
  console.clearScreen();
  console.locate(2, 1);
  state.lastName = console.readLine(flow.texts.enterLastName, false);
  console.locate(4, 1);
  state.firstName = console.readLine(flow.texts.enterFirstName, false);
  console.locate(6, 1);
  state.ssn = console.readLine(flow.texts.enterSsn, false);
  showStatus(flow);

  // Set before the files are closed and read, so that a failure in any of these steps comes under
  // this trap.
  flow.trap = ErrorTrap::noFileTrap;
  flow.records.closeAllFiles();
  // Item 1 replaces the typed last name, so the history is looked up under the stored one.
  const std::string typedName = state.lastName;
  try {
    flow.records.readRecord(state.lastName + ".DAT", statisticsRecord(state));
    flow.records.readRecord(state.lastName + ".HST", historyRecord(state));
  } catch (...) {
    // A failed history read comes after the last name was replaced, so the event gets the saved
    // typed name; a successful lookup reports the stored one.
    flow.events.lookup(typedName, false);
    throw;
  }
  flow.events.lookup(state.lastName, true);
  return TerminalScreen::Statistics;
}

TerminalScreen runStatistics(Flow& flow) {
  Console& console = flow.console;
  TerminalState& state = flow.state;
  console.beep();
  console.setColors(Colour::BrightWhite, Colour::Blue, Colour::Blue);
  console.clearScreen();
  drawTemplate(console, statisticsTemplate(flow.texts));

  // Input mode: the form is typed over whatever the state holds, and the yes-or-no question is
  // neither shown nor asked.
  if (matchesCode(state.accessCode, flow.settings.inputModeCode)) {
    printAt(console, 23, 1, statisticsInputLabel(flow.texts));
    console.setForeground(Colour::LightGreen);
    for (const StatisticsField& value : statisticsForm) {
      console.locate(value.row, value.column);
      state.*value.field = console.readLine("", true);
    }
    // The last name just typed as the form's first value names the file, not the one from the
    // subject entry.
    writeRecordFile(flow, state.lastName + ".DAT", recordValues(statisticsRecord(state)));
    console.locate(23, 42);
    return TerminalScreen::HistoryGate;
  }

  console.setForeground(Colour::LightGreen);
  for (const StatisticsField& value : statisticsForm) printAt(console, value.row, value.column, state.*value.field);
  // Yes leads on to the history, no to the question about another check.
  return waitForYesOrNo(console, state.statisticsKey) ? TerminalScreen::HistoryGate : TerminalScreen::AnotherCheck;
}

}  // namespace orx
