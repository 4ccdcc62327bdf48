/*
 * Runs the terminal as a loop in which each screen's function returns the next screen, until End.
 * An exception out of a screen takes the place of that return value: a jump names the next screen
 * directly, and a failure is reported to the watchers and turned into a notice screen chosen by
 * the trap in force. The end of the program and an interruption leave the loop altogether. The
 * watchers are then told how the run ended, judged by what ended it or by the last screen.
 */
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
  // The screen decides before the kind: a console failure on the external command's screen is
  // shown as an interpreter that cannot start, out of memory included.
  if (failedScreen == TerminalScreen::ExternalCommand) return texts.interpreterCannotStart;
  return failure.kind() == ConsoleFailure::Kind::outOfMemory ? texts.outOfMemory : texts.illegalFunctionCall;
}

// What the operator is told of a failure: its file, its kind and why.
FailureReport reportOf(const ScreenImageFailure& failure) {
  return {failure.fileName(), std::string(screenImageFailureName(failure.kind())),
          failure.reason().empty() ? failure.problem() : failure.problem() + ": " + failure.reason()};
}

FailureReport reportOf(const RecordFileFailure& failure) {
  return {failure.fileName(), std::string(recordFailureName(failure.kind())), failure.cause()};
}

FailureReport reportOf(const ConsoleFailure& failure, TerminalScreen failedScreen) {
  const bool command = failedScreen == TerminalScreen::ExternalCommand;
  // The file name is left empty for a console failure, and the text names the screen instead.
  return {"", failure.kind() == ConsoleFailure::Kind::outOfMemory ? "out-of-memory" : "illegal-function-call",
          std::string(command ? "the command interpreter cannot be started" : failure.what()) + " (on the screen " +
              std::string(screenName(failedScreen)) + ")"};
}

// How a road that reached End ended, by the screen that led there.
RunEndHow howRoadEnds(TerminalScreen lastScreen) {
  switch (lastScreen) {
    case TerminalScreen::SignOff: return RunEndHow::signOff;
    case TerminalScreen::IntrusionAlarm: return RunEndHow::alarm;
    case TerminalScreen::MissingFileNotice:
    case TerminalScreen::NoFileNotice: return RunEndHow::notice;
    default: return RunEndHow::inputMode;
  }
}

// The notice of the trap in force. A notice that fails itself would only fail again: the run ends.
TerminalScreen trapNotice(Flow& flow, TerminalScreen failedScreen, std::string titlePrompt) {
  if (failedScreen == TerminalScreen::MissingFileNotice || failedScreen == TerminalScreen::NoFileNotice) {
    return TerminalScreen::End;
  }
  // The title prompt is stored only for MissingFileNotice; under noFileTrap it is dropped.
  if (flow.trap == ErrorTrap::noFileTrap) return TerminalScreen::NoFileNotice;
  flow.missingFilePrompt = std::move(titlePrompt);
  return TerminalScreen::MissingFileNotice;
}

}  // namespace

int runFlow(Flow& flow, TerminalScreen first) {
  // Keeps the screen that ran last, since screen itself is End once the loop is over: when SignOff
  // returns End, running is still SignOff and howRoadEnds gives signOff.
  TerminalScreen running = first;
  // Stays true while screens run, so a ProgramEnded thrown from inside one is told apart from a
  // road that reached End.
  bool endedInsideScreen = true;
  bool hungUp = false;
  try {
    TerminalScreen screen = first;
    while (screen != TerminalScreen::End) {
      running = screen;
      flow.events.screenEntered(running, flow.state.lastName);
      try {
        screen = runScreen(flow, running);
      } catch (const ScreenJump& jump) {
        // Nothing in the flow is reset, so the new screen starts with the state and the trap as
        // they stand.
        screen = jump.screen;
      } catch (const ScreenImageFailure& failure) {
        flow.events.failure(reportOf(failure));
        screen = trapNotice(flow, running, titlePromptFor(flow.texts, failure));
      } catch (const RecordFileFailure& failure) {
        flow.events.failure(reportOf(failure));
        // A notice that fails gives End here: a record failure in NoFileNotice leaves running at
        // NoFileNotice, and the run ends as notice.
        screen = trapNotice(flow, running, titlePromptFor(flow.texts, failure));
      } catch (const ConsoleFailure& failure) {
        flow.events.failure(reportOf(failure, running));
        screen = trapNotice(flow, running, titlePromptFor(flow.texts, failure, running));
      }
    }
    // Cleared before endProgram, so that a ProgramEnded thrown by that call still counts as the
    // road's own end.
    endedInsideScreen = false;
    flow.console.endProgram();
  } catch (const ProgramEnded& ended) {
    hungUp = ended.hangUp;
    flow.records.closeAllFiles();
  } catch (const RunInterrupted& interrupted) {
    flow.records.closeAllFiles();
    flow.console.services().tones.silence();
    // The watchers are told here because the rethrow skips the call at the bottom.
    flow.events.runEnded(0, interrupted.how);
    throw;
  }
  // A hang-up outranks the rest; after it, a program ended from within a screen counts as
  // breakKey, and otherwise the last screen decides.
  flow.events.runEnded(0, hungUp              ? RunEndHow::hangUp
                          : endedInsideScreen ? RunEndHow::breakKey
                                              : howRoadEnds(running));
  return 0;
}

}  // namespace orx
