/*
 * Plays the opening of the session: title, dial-up, warning with the access code, and then
 * approval or the external command. Each run function draws its screen and returns the next one,
 * and the caller's Flow carries the texts, settings and state between them. The typed code decides
 * the way on from the warning: to the alarm menu, to the external command, or to the approval for
 * anything else.
 */
#include <algorithm>
#include <array>
#include <string>

#include "flow/Flow.hpp"

namespace orx {

namespace {

// Passes, not a time: how long they last depends on the flow's pass delay.
constexpr int titleHoldPasses = 15000;
constexpr int bannerPausePasses = 7000;

// A tone as the connection plays it: a pitch and a length in clock ticks.
struct TickTone {
  int frequency;
  int durationTicks;
};

struct DialTone {
  TickTone tone;
  // Ten of the twelve tones have it, so the sequence lasts 20 + 11 + 10 = 41 ticks with its gaps.
  bool followedByGap;
};

// The dial-up sequence: one long low tone, then the eleven digit tones, each but the last followed by
// the short high gap tone.
constexpr std::array<DialTone, 12> dialTones{{
    {{98, 20}, false},
    {{700, 1}, true},
    {{650, 1}, true},
    {{800, 1}, true},
    {{900, 1}, true},
    {{750, 1}, true},
    {{950, 1}, true},
    {{600, 1}, true},
    {{750, 1}, true},
    {{900, 1}, true},
    {{950, 1}, true},
    {{700, 1}, false},
}};
constexpr TickTone gapTone{9000, 1};

// The handshake of the carrier once it is detected.
constexpr std::array<TickTone, 5> carrierTones{{{3000, 40}, {2500, 50}, {900, 3}, {900, 3}, {900, 3}}};

// Pitch first, then ticks; swapping them would still compile, since both are int.
void play(Console& console, const TickTone& tone) { console.sound(tone.frequency, tone.durationTicks); }

// Today as MM/DD/YY, from MM-DD-YYYY as the console gives it.
void makeDateStamp(Flow& flow) {
  const std::string date = flow.console.currentDate();
  // Picks by position: 03-05-2024 gives 03/05/24. A date in another layout would be cut wrongly,
  // and one shorter than eight characters would throw.
  flow.state.dateStamp = date.substr(0, 2) + "/" + date.substr(3, 2) + "/" + date.substr(8, 2);
}

// The warning screen, rows 1 to 23: the agency name, the warning and where the access code goes.
// The title is underlined over its whole length.
std::array<std::string, 23> warningRows(const ScreenTexts& texts) {
  // Shared by the title and its underline, so the two stay aligned when the text's length changes.
  const int titleColumn = columnCentredOn(centres::warningTitle, texts.warningTitle);
  return {
      frameEdge(true),
      frameRow({{columnCentredInFrame(texts.warningAgency), texts.warningAgency}}),
      frameRow(),
      frameRow(),
      frameRow({{titleColumn, texts.warningTitle}}),
      frameRow({{titleColumn, thinLine(static_cast<int>(texts.warningTitle.size()))}}),
      frameRow(),
      frameRow({{11, texts.warningLine1}}),
      frameRow({{11, texts.warningLine2}}),
      frameRow(),
      frameRow({{11, texts.warningLine3}}),
      frameRow({{11, texts.warningLine4}}),
      frameRow(),
      frameRow({{11, texts.warningLine5}}),
      frameRow({{11, texts.warningLine6}}),
      frameRow({{11, texts.warningLine7}}),
      frameRow({{11, texts.warningLine8}}),
      frameRow(),
      frameRow(),
      frameRow({{11, texts.warningPrompt}}),
      frameRow(),
      frameRow(),
      frameEdge(false),
  };
}

}  // namespace

TerminalScreen screenOf(FirstScreen first) {
  switch (first) {
    case FirstScreen::start: return TerminalScreen::Start;
    case FirstScreen::warning: return TerminalScreen::Warning;
    case FirstScreen::subjectEntry: return TerminalScreen::SubjectEntry;
  }
  // Reached only by a value outside the enumeration; the switch has no default, so a compiler can
  // warn about a new enumerator left out.
  return TerminalScreen::Start;
}

// Start leads to Connection, which makes the stamp itself; a run that begins on a later screen
// passes neither and needs it made here.
void prepareStartAt(Flow& flow, TerminalScreen first) {
  if (first != TerminalScreen::Start && first != TerminalScreen::Connection) makeDateStamp(flow);
}

TerminalScreen runStart(Flow& flow) {
  Console& console = flow.console;
  // Set before the image is loaded, so that this trap is the one in force if the loading fails.
  flow.trap = ErrorTrap::titleTrap;
  console.clearScreen();
  console.loadScreenImage("USR.SCR");
  // Each pass writes the same blank in the top left corner, so the picture does not change while
  // it is held.
  countedPasses(flow, titleHoldPasses, [&] { printAt(console, 1, 1, " "); });
  console.hideKeyLine();
  return TerminalScreen::Connection;
}

TerminalScreen runConnection(Flow& flow) {
  Console& console = flow.console;
  console.clearScreen();
  const ScreenTexts& texts = flow.texts;
  printAt(console, 1, columnCentredOn(centres::bannerAgency, texts.bannerAgency), texts.bannerAgency);
  makeDateStamp(flow);
  printAt(console, 3, columnCentredOn(centres::bannerProgram, texts.bannerProgram), texts.bannerProgram);
  console.locate(5, columnCentredOn(centres::bannerAuthorized, texts.bannerAuthorized));
  // Set after the two lines above are printed, so that only this line blinks; the colours are put
  // back before the dialling text.
  console.setForeground(Colour::blinking(Colour::BrightWhite));
  console.printLine(texts.bannerAuthorized);
  countedPasses(flow, bannerPausePasses, [] {});

  console.setColors(Colour::White, Colour::Black, Colour::Black);
  console.printLine("");
  console.printLine(withNumber(texts.dialing, flow.settings.dialNumber));
  // The tones are fixed: another number in the settings changes the text on the screen but not
  // what is heard.
  for (const DialTone& dial : dialTones) {
    play(console, dial.tone);
    if (dial.followedByGap) play(console, gapTone);
  }

  showStatus(flow);
  console.printLine("");
  console.printLine("");
  console.printLine(texts.carrierDetected);
  // 40 + 50 + 3 × 3 = 99 ticks in all, with no gap tones.
  for (const TickTone& tone : carrierTones) play(console, tone);
  return TerminalScreen::Warning;
}

TerminalScreen runWarning(Flow& flow) {
  Console& console = flow.console;
  console.setColors(Colour::Yellow, Colour::Red, Colour::Red);
  console.clearScreen();
  drawTemplate(console, warningRows(flow.texts));

  // Row 20 is the prompt's row in warningRows; adding or removing a row above it there means
  // changing this too.
  console.locate(20, 35);
  // Stored in the state first; `code` refers to the stored string, not to a copy.
  const std::string& code = flow.state.accessCode = console.readLine("", true);
  // Tested first, so it wins if both settings hold the same code.
  if (matchesCode(code, flow.settings.inputModeCode)) {
    flow.events.accessTaken(AccessKind::inputMode, {}, false);
    return TerminalScreen::AlarmMenu;
  }
  if (matchesCode(code, flow.settings.commandCode)) {
    flow.events.accessTaken(AccessKind::command, {}, false);
    return TerminalScreen::ExternalCommand;
  }
  // Any other entry is approved, even an empty one. The first character's value must be above the
  // threshold to count as locked; an equal one does not. The flag is only reported here and does
  // not change the next screen.
  flow.events.accessTaken(AccessKind::approved, code, firstCharacterValue(code) > flow.settings.lockThreshold);
  return TerminalScreen::Approval;
}

TerminalScreen runExternalCommand(Flow& flow) {
  Console& console = flow.console;
  console.setColors(Colour::White, Colour::Black, Colour::Black);
  console.clearScreen();
  // Runs the text from the settings, not what was typed. The exit status is reported, and the
  // warning screen comes back whatever it is.
  flow.events.commandEnded(console.runCommand(flow.settings.commandCode));
  return TerminalScreen::Warning;
}

TerminalScreen runApproval(Flow& flow) {
  Console& console = flow.console;
  console.clearScreen();
  showStatus(flow);
  console.beep();
  // It covers the status line.
  const ScreenTexts& texts = flow.texts;
  // Padded to the longer of the two status texts, since either may be showing: with 20 and 26
  // characters it fills 26, so no tail of the old line is left.
  printAt(console, 2, 1, padded(texts.approved, std::max(texts.standby.size(), texts.scanning.size())));
  standbyPause(flow);
  return TerminalScreen::SubjectEntry;
}

}  // namespace orx
