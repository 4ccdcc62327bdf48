#include <string>
#include <utility>

#include "flow/Flow.hpp"

namespace orx {

namespace {

// Every screen's function; the compiler checks that each screen has one (-Wswitch).
TerminalScreen runScreen(Flow& flow, TerminalScreen screen) {
  switch (screen) {
    case TerminalScreen::Start: return runStart(flow);
    case TerminalScreen::Connection: return runConnection(flow);
    case TerminalScreen::Warning: return runWarning(flow);
    case TerminalScreen::ExternalCommand: return runExternalCommand(flow);
    case TerminalScreen::Approval: return runApproval(flow);
    case TerminalScreen::SubjectEntry: return runSubjectEntry(flow);
    case TerminalScreen::Statistics: return runStatistics(flow);
    case TerminalScreen::HistoryGate: return runHistoryGate(flow);
    case TerminalScreen::History: return runHistory(flow);
    case TerminalScreen::SpecialAccess: return runSpecialAccess(flow);
    case TerminalScreen::Investigation: return runInvestigation(flow);
    case TerminalScreen::AnotherRecord: return runAnotherRecord(flow);
    case TerminalScreen::AlarmMenu: return runAlarmMenu(flow);
    case TerminalScreen::AlarmEntry: return runAlarmEntry(flow);
    case TerminalScreen::IntrusionAlarm: return runIntrusionAlarm(flow);
    case TerminalScreen::AnotherCheck: return runAnotherCheck(flow);
    case TerminalScreen::Verification: return runVerification(flow);
    case TerminalScreen::SignOff: return runSignOff(flow);
    case TerminalScreen::NoFileNotice: return runNoFileNotice(flow);
    case TerminalScreen::MissingFileNotice: return runMissingFileNotice(flow);
    case TerminalScreen::End: break;
  }
  return TerminalScreen::End;
}

// The title trap's prompt for each kind of failure: the title image's own wording, and the same form
// naming what failed for the others.
std::string titlePromptFor(const ScreenTexts& texts, const ScreenImageFailure& failure) {
  return withFileName(texts.fileMissing, failure.fileName());
}

std::string titlePromptFor(const ScreenTexts& texts, const RecordFileFailure& failure) {
  const bool written = failure.operation() == RecordFileFailure::Operation::write;
  return withFileName(written ? texts.fileCannotBeWritten : texts.fileCannotBeRead, failure.fileName());
}

std::string titlePromptFor(const ScreenTexts& texts, const ConsoleFailure& failure, TerminalScreen failedScreen) {
  if (failedScreen == TerminalScreen::ExternalCommand) return texts.interpreterCannotStart;
  return failure.kind() == ConsoleFailure::Kind::outOfMemory ? texts.outOfMemory : texts.illegalFunctionCall;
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
        screen = trapNotice(flow, running, titlePromptFor(flow.texts, failure));
      } catch (const RecordFileFailure& failure) {
        screen = trapNotice(flow, running, titlePromptFor(flow.texts, failure));
      } catch (const ConsoleFailure& failure) {
        screen = trapNotice(flow, running, titlePromptFor(flow.texts, failure, running));
      }
    }
    flow.console.endProgram();
  } catch (const ProgramEnded&) {
    flow.records.closeAllFiles();
  }
  return 0;
}

}  // namespace orx
