/*
 * Turns the three enumerations that travel with the flow's events into fixed texts. Each function
 * is a switch without a default, and a value outside the enumerators falls through to an empty
 * string. The views returned point at string literals, so they stay valid for the whole run of the
 * program and need no copy.
 */
#include "flow/FlowEvents.hpp"

#include "flow/Flow.hpp"

namespace orx {

// The events header only declares TerminalScreen ahead; naming its enumerators here needs the full
// definition that Flow.hpp brings in. A new screen needs its own case, or its name comes out
// empty.
std::string_view screenName(TerminalScreen screen) {
  switch (screen) {
    case TerminalScreen::Start: return "Start";
    case TerminalScreen::Connection: return "Connection";
    case TerminalScreen::Warning: return "Warning";
    case TerminalScreen::ExternalCommand: return "ExternalCommand";
    case TerminalScreen::Approval: return "Approval";
    case TerminalScreen::SubjectEntry: return "SubjectEntry";
    case TerminalScreen::Statistics: return "Statistics";
    case TerminalScreen::HistoryGate: return "HistoryGate";
    case TerminalScreen::History: return "History";
    case TerminalScreen::SpecialAccess: return "SpecialAccess";
    case TerminalScreen::Investigation: return "Investigation";
    case TerminalScreen::AnotherRecord: return "AnotherRecord";
    case TerminalScreen::AlarmMenu: return "AlarmMenu";
    case TerminalScreen::AlarmEntry: return "AlarmEntry";
    case TerminalScreen::IntrusionAlarm: return "IntrusionAlarm";
    case TerminalScreen::AnotherCheck: return "AnotherCheck";
    case TerminalScreen::Verification: return "Verification";
    case TerminalScreen::SignOff: return "SignOff";
    case TerminalScreen::NoFileNotice: return "NoFileNotice";
    case TerminalScreen::MissingFileNotice: return "MissingFileNotice";
    case TerminalScreen::End: return "End";
  }
  return "";
}

// These texts are hyphenated words, not the enumerators' spelling: breakKey gives "break" and
// hangUp gives "hang-up".
std::string_view runEndName(RunEndHow how) {
  switch (how) {
    case RunEndHow::signOff: return "sign-off";
    case RunEndHow::alarm: return "alarm";
    case RunEndHow::inputMode: return "input-mode";
    case RunEndHow::notice: return "notice";
    case RunEndHow::breakKey: return "break";
    case RunEndHow::hangUp: return "hang-up";
    case RunEndHow::quit: return "quit";
    case RunEndHow::reset: return "reset";
  }
  return "";
}

std::string_view accessKindName(AccessKind kind) {
  switch (kind) {
    case AccessKind::approved: return "approved";
    case AccessKind::inputMode: return "input-mode";
    case AccessKind::command: return "command";
  }
  return "";
}

}  // namespace orx
