/*
 * Runs the screens around the end of a check, each returning the screen that follows. The no-file
 * notice leads to the question, which leads to a new verification or to the sign-off. The
 * missing-file notice ends the run.
 */
#include <algorithm>
#include <string>

#include "flow/Flow.hpp"

namespace orx {

TerminalScreen runAnotherCheck(Flow& flow) {
  Console& console = flow.console;
  console.setForeground(Colour::Yellow);
  console.locate(23, 1);
  flow.state.anotherCheckAnswer = console.readLine(flow.texts.anotherCheckQuestion, false);
  const std::string& answer = flow.state.anotherCheckAnswer;
  // Only a lone Y or y goes on; an empty line or "YES" signs off.
  return answer == "Y" || answer == "y" ? TerminalScreen::Verification : TerminalScreen::SignOff;
}

TerminalScreen runVerification(Flow& flow) {
  Console& console = flow.console;
  console.clearScreen();
  console.locate(2, 1);
  // Replaces the earlier code; it is not compared with anything here.
  flow.state.accessCode = console.readLine(flow.texts.verificationPrompt, false);
  return TerminalScreen::SubjectEntry;
}

TerminalScreen runSignOff(Flow& flow) {
  Console& console = flow.console;
  console.beep();
  // It covers the question and a one-letter answer.
  printAt(console, 23, 1, padded(flow.texts.signOffRequested, flow.texts.anotherCheckQuestion.size() + 1));
  standbyPause(flow);
  console.setColors(Colour::White, Colour::Black, Colour::Black);
  console.clearScreen();
  console.locate(2, 1);
  console.setForeground(Colour::BrightWhite);
  console.printLine(flow.texts.carrierLost);
  standbyPause(flow);
  return TerminalScreen::End;
}

TerminalScreen runNoFileNotice(Flow& flow) {
  Console& console = flow.console;
  console.beep();
  console.clearScreen();
  printAt(console, 2, 1, flow.texts.noFileNotice);
  // The next screen does not clear, so the notice stays above its question on row 23.
  return TerminalScreen::AnotherCheck;
}

TerminalScreen runMissingFileNotice(Flow& flow) {
  Console& console = flow.console;
  console.beep();
  console.clearScreen();
  // The notice stands at column 20; a prompt too long for that starts further left, so that the entry
  // still begins on the notice's row.
  const int promptLength = static_cast<int>(flow.missingFilePrompt.size());
  // With 80 columns, a prompt of 50 gives 20, one of 70 gives 10 and one of 90 gives 1.
  console.locate(12, std::clamp(screenColumns - promptLength, 1, 20));
  // The entry is discarded; it only holds the notice.
  console.readLine(flow.missingFilePrompt, false);
  console.setColors(Colour::White, Colour::Black, Colour::Black);
  console.clearScreen();
  return TerminalScreen::End;
}

}  // namespace orx
