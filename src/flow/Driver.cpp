#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "flow/Flow.hpp"

namespace orx {

namespace {

struct ScreenEntry {
  TerminalScreen screen;
  TerminalScreen (*run)(Flow&);
};

constexpr std::array<ScreenEntry, 20> screenTable{{
    {TerminalScreen::Start, runStart},
    {TerminalScreen::Connection, runConnection},
    {TerminalScreen::Warning, runWarning},
    {TerminalScreen::ExternalCommand, runExternalCommand},
    {TerminalScreen::Approval, runApproval},
    {TerminalScreen::SubjectEntry, runSubjectEntry},
    {TerminalScreen::Statistics, runStatistics},
    {TerminalScreen::HistoryGate, runHistoryGate},
    {TerminalScreen::History, runHistory},
    {TerminalScreen::SpecialAccess, runSpecialAccess},
    {TerminalScreen::Investigation, runInvestigation},
    {TerminalScreen::AnotherRecord, runAnotherRecord},
    {TerminalScreen::AlarmMenu, runAlarmMenu},
    {TerminalScreen::AlarmEntry, runAlarmEntry},
    {TerminalScreen::IntrusionAlarm, runIntrusionAlarm},
    {TerminalScreen::AnotherCheck, runAnotherCheck},
    {TerminalScreen::Verification, runVerification},
    {TerminalScreen::SignOff, runSignOff},
    {TerminalScreen::NoFileNotice, runNoFileNotice},
    {TerminalScreen::MissingFileNotice, runMissingFileNotice},
}};

TerminalScreen runScreen(Flow& flow, TerminalScreen screen) {
  const auto entry = std::find_if(screenTable.begin(), screenTable.end(),
                                  [screen](const ScreenEntry& e) { return e.screen == screen; });
  return entry->run(flow);
}

// The title trap's prompt for each kind of failure: the title image's own wording, and the same form
// naming what failed for the others.
std::string titlePromptFor(const ScreenImageFailure& failure) {
  return "THE FILE " + failure.fileName() + " IS MISSING, PRESS ENTER ";
}

std::string titlePromptFor(const RecordFileFailure& failure) {
  const char* what = failure.operation() == RecordFileFailure::Operation::write ? "WRITTEN" : "READ";
  return "THE FILE " + failure.fileName() + " CANNOT BE " + what + ", PRESS ENTER ";
}

std::string titlePromptFor(const ConsoleFailure& failure, TerminalScreen failedScreen) {
  if (failedScreen == TerminalScreen::ExternalCommand) {
    return "THE COMMAND INTERPRETER CANNOT BE STARTED, PRESS ENTER ";
  }
  return failure.kind() == ConsoleFailure::Kind::outOfMemory ? "OUT OF MEMORY, PRESS ENTER "
                                                             : "ILLEGAL FUNCTION CALL, PRESS ENTER ";
}

// The notice of the trap in force. A notice that fails itself would only fail again: the run ends.
TerminalScreen trapNotice(Flow& flow, TerminalScreen failedScreen, std::string titlePrompt) {
  if (failedScreen == TerminalScreen::MissingFileNotice || failedScreen == TerminalScreen::NoFileNotice) {
    return TerminalScreen::End;
  }
  if (flow.trap == ErrorTrap::noFileTrap) return TerminalScreen::NoFileNotice;
  flow.missingFilePrompt = std::move(titlePrompt);
  return TerminalScreen::MissingFileNotice;
}

}  // namespace

int runFlow(Flow& flow, TerminalScreen first) {
  try {
    TerminalScreen screen = first;
    while (screen != TerminalScreen::End) {
      const TerminalScreen running = screen;
      try {
        screen = runScreen(flow, running);
      } catch (const ScreenImageFailure& failure) {
        screen = trapNotice(flow, running, titlePromptFor(failure));
      } catch (const RecordFileFailure& failure) {
        screen = trapNotice(flow, running, titlePromptFor(failure));
      } catch (const ConsoleFailure& failure) {
        screen = trapNotice(flow, running, titlePromptFor(failure, running));
      }
    }
    flow.console.endProgram();
  } catch (const ProgramEnded&) {
    flow.records.closeAllFiles();
  }
  return 0;
}

}  // namespace orx
