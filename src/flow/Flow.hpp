#pragma once

#include <chrono>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/Colour.hpp"
#include "console/Console.hpp"
#include "flow/FlowEvents.hpp"
#include "flow/ScreenTexts.hpp"
#include "flow/Settings.hpp"
#include "flow/TerminalState.hpp"
#include "records/RecordFile.hpp"

namespace orx {

// The screens of the terminal flow. Each runs to its end and names the next one.
enum class TerminalScreen {
  Start,
  Connection,
  Warning,
  ExternalCommand,
  Approval,
  SubjectEntry,
  Statistics,
  HistoryGate,
  History,
  SpecialAccess,
  Investigation,
  AnotherRecord,
  AlarmMenu,
  AlarmEntry,
  IntrusionAlarm,
  AnotherCheck,
  Verification,
  SignOff,
  NoFileNotice,
  MissingFileNotice,
  End,
};

// Which notice a failure leads to: titleTrap until the first subject lookup, noFileTrap after it.
enum class ErrorTrap { titleTrap, noFileTrap };

// What every screen works on.
struct Flow {
  Console& console;
  RecordFile& records;
  const Settings& settings;
  std::chrono::nanoseconds passDelay;
  TerminalState state;
  ErrorTrap trap = ErrorTrap::titleTrap;
  // The prompt of MissingFileNotice for the failure the title trap caught.
  std::string missingFilePrompt;
  // The fixed texts of the screens.
  const ScreenTexts& texts = builtInTexts();
  // Who is told what happens.
  FlowEvents& events = FlowEvents::none();
};

// Thrown beside the flow at a safe point: the run goes on at this screen, its state kept. The driver
// catches it.
struct ScreenJump {
  TerminalScreen screen;
};

// Thrown beside the flow at a safe point: the run ends here (reset or quit), its records closed. It
// passes through the driver to whoever starts the runs.
struct RunInterrupted {
  RunEndHow how;
};

// The driver: runs the screens from `first` until End, catching every failure and running the notice
// of the trap in force. Returns the exit status (0 on every end of the flow).
int runFlow(Flow& flow, TerminalScreen first = TerminalScreen::Start);

// The screen a run begins at.
TerminalScreen screenOf(FirstScreen first);
// Readies a run begun at `first` for a retake, the settings and the records as they are. Past the
// connection, the date stamp that it makes. The rest stays as the state holds it: the access code of
// the warning screen (empty, as for Enter alone there, unless the caller has set it) and the title
// trap, which stays in force up to the first lookup as on the road from the title.
void prepareStartAt(Flow& flow, TerminalScreen first);

// The screens, one function each, grouped by the source file that holds them.
// ConnectionScreens.cpp
TerminalScreen runStart(Flow& flow);
TerminalScreen runConnection(Flow& flow);
TerminalScreen runWarning(Flow& flow);
TerminalScreen runExternalCommand(Flow& flow);
TerminalScreen runApproval(Flow& flow);
// CheckScreens.cpp
TerminalScreen runAnotherCheck(Flow& flow);
TerminalScreen runVerification(Flow& flow);
TerminalScreen runSignOff(Flow& flow);
TerminalScreen runNoFileNotice(Flow& flow);
TerminalScreen runMissingFileNotice(Flow& flow);
// StatisticsScreens.cpp
TerminalScreen runSubjectEntry(Flow& flow);
TerminalScreen runStatistics(Flow& flow);
// HistoryScreens.cpp
TerminalScreen runHistoryGate(Flow& flow);
TerminalScreen runHistory(Flow& flow);
TerminalScreen runSpecialAccess(Flow& flow);
// InvestigationScreens.cpp
TerminalScreen runInvestigation(Flow& flow);
TerminalScreen runAnotherRecord(Flow& flow);
// AlarmScreens.cpp
TerminalScreen runAlarmMenu(Flow& flow);
TerminalScreen runAlarmEntry(Flow& flow);
TerminalScreen runIntrusionAlarm(Flow& flow);

// Shared by the screens (Flow.cpp).

// A text matches a code when it equals the code's all-capitals form or its capitalised form
// ("KOBRA" or "Kobra"), byte for byte.
bool matchesCode(std::string_view text, std::string_view code);
// Equals the all-capitals form only.
bool matchesCapitalsOnly(std::string_view text, std::string_view code);
// The numeric value of a code's first character: 0-9 for a digit, 0 for anything else or nothing.
int firstCharacterValue(std::string_view code);

// `passes` counted passes, each running `pass` and then waiting the pass delay, kept against an
// absolute deadline so that the passes do not drift.
void countedPasses(Flow& flow, int passes, const std::function<void()>& pass);
// writeRecord, and the watchers told.
void writeRecordFile(Flow& flow, const std::string& fileName, const std::vector<std::string>& fields);
// The standby pause: 1500 passes of one space at row 5, column 2.
void standbyPause(Flow& flow);
// The status screen: cleared, the blinking "STANDBY" or "SCANNING" line at row 2, then the pause.
void showStatus(Flow& flow);

// Box-drawing characters of code page 437.
namespace box {
inline constexpr char topLeft = '\xC9';
inline constexpr char topRight = '\xBB';
inline constexpr char bottomLeft = '\xC8';
inline constexpr char bottomRight = '\xBC';
inline constexpr char doubleHorizontal = '\xCD';
inline constexpr char doubleVertical = '\xBA';
inline constexpr char singleHorizontal = '\xC4';
}  // namespace box

// A text placed at a column of a frame row.
struct TextAt {
  int column;
  std::string text;
};

// "╔", 78 x "═", "╗" (top) or "╚", 78 x "═", "╝".
std::string frameEdge(bool top);
// "║" at columns 1 and 80, spaces between, the texts at their columns: 80 bytes.
std::string frameRow(std::initializer_list<TextAt> texts = {});
// `text` with spaces after it up to `width` characters, so that it covers a text that stood there.
std::string padded(std::string_view text, std::size_t width);
// `count` thin horizontal lines "─".
std::string thinLine(int count);
// locate(row, column), then printLine(text).
void printAt(Console& console, int row, int column, std::string_view text);
// Draws template rows from row 1 down, each by locate(row, 1) and printLine.
void drawTemplate(Console& console, std::span<const std::string> rows);

}  // namespace orx
