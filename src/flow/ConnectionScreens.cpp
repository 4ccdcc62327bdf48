#include <array>
#include <string>

#include "flow/Flow.hpp"

namespace orx {

namespace {

constexpr int titleHoldPasses = 15000;
constexpr int bannerPausePasses = 7000;

// A tone as the connection plays it: a pitch and a length in clock ticks.
struct TickTone {
  int frequency;
  int durationTicks;
};

struct DialTone {
  TickTone tone;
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

void play(Console& console, const TickTone& tone) { console.sound(tone.frequency, tone.durationTicks); }

// MM-DD-YYYY as the console gives it, to MM/DD/YY.
std::string dateStampOf(const std::string& date) {
  return date.substr(0, 2) + "/" + date.substr(3, 2) + "/" + date.substr(8, 2);
}

// The warning screen, rows 1 to 23: the agency name, the warning and where the access code goes.
std::array<std::string, 23> warningRows() {
  const std::string agency = "O R V A L I S";
  const int agencyColumn = 2 + (78 - static_cast<int>(agency.size())) / 2;
  return {
      frameEdge(true),
      frameRow({{agencyColumn, agency}}),
      frameRow(),
      frameRow(),
      frameRow({{36, "WARNING"}}),
      frameRow({{36, thinLine(7)}}),
      frameRow(),
      frameRow({{11, "You have accessed the Orvalis Data"}}),
      frameRow({{11, "Computer."}}),
      frameRow(),
      frameRow({{11, "Unauthorized access is a criminal offense under Federal"}}),
      frameRow({{11, "Statute 23-67890."}}),
      frameRow(),
      frameRow({{11, "Access to these files without the express permission of"}}),
      frameRow({{11, "the Director, Orvalis, may subject"}}),
      frameRow({{11, "unlawful users to a $10,000.00 Fine, A minimum of three years"}}),
      frameRow({{11, "in Federal Prison or Both!"}}),
      frameRow(),
      frameRow(),
      frameRow({{11, "ENTER YOUR ACCESS CODE:"}}),
      frameRow(),
      frameRow(),
      frameEdge(false),
  };
}

}  // namespace

TerminalScreen runStart(Flow& flow) {
  Console& console = flow.console;
  flow.trap = ErrorTrap::titleTrap;
  console.clearScreen();
  console.loadScreenImage("USR.SCR");
  countedPasses(flow, titleHoldPasses, [&] { printAt(console, 1, 1, " "); });
  console.hideKeyLine();
  return TerminalScreen::Connection;
}

TerminalScreen runConnection(Flow& flow) {
  Console& console = flow.console;
  console.clearScreen();
  printAt(console, 1, 37, "ORVALIS");
  flow.state.dateStamp = dateStampOf(console.currentDate());
  printAt(console, 3, 30, "DATA ACCESS PROGRAM");
  console.locate(5, 28);
  console.setForeground(Colour::blinking(Colour::BrightWhite));
  console.printLine("(AUTHORIZED ACCESS ONLY)");
  countedPasses(flow, bannerPausePasses, [] {});

  console.setColors(Colour::White, Colour::Black, Colour::Black);
  console.printLine("");
  console.printLine("DIALING " + flow.settings.dialNumber + ".............");
  for (const DialTone& dial : dialTones) {
    play(console, dial.tone);
    if (dial.followedByGap) play(console, gapTone);
  }

  showStatus(flow);
  console.printLine("");
  console.printLine("");
  console.printLine("Data Carrier Detected...........");
  for (const TickTone& tone : carrierTones) play(console, tone);
  return TerminalScreen::Warning;
}

TerminalScreen runWarning(Flow& flow) {
  Console& console = flow.console;
  console.setColors(Colour::Yellow, Colour::Red, Colour::Red);
  console.clearScreen();
  drawTemplate(console, warningRows());

  console.locate(20, 35);
  const std::string& code = flow.state.accessCode = console.readLine("", true);
  if (matchesCode(code, flow.settings.inputModeCode)) {
    flow.events.accessTaken(AccessKind::inputMode, {}, false);
    return TerminalScreen::AlarmMenu;
  }
  if (matchesCode(code, flow.settings.commandCode)) {
    flow.events.accessTaken(AccessKind::command, {}, false);
    return TerminalScreen::ExternalCommand;
  }
  flow.events.accessTaken(AccessKind::approved, code, firstCharacterValue(code) > flow.settings.lockThreshold);
  return TerminalScreen::Approval;
}

TerminalScreen runExternalCommand(Flow& flow) {
  Console& console = flow.console;
  console.setColors(Colour::White, Colour::Black, Colour::Black);
  console.clearScreen();
  flow.events.commandEnded(console.runCommand(flow.settings.commandCode));
  return TerminalScreen::Warning;
}

TerminalScreen runApproval(Flow& flow) {
  Console& console = flow.console;
  console.clearScreen();
  showStatus(flow);
  console.beep();
  printAt(console, 2, 1, "ACCESS APPROVED, STANDBY...............");
  standbyPause(flow);
  return TerminalScreen::SubjectEntry;
}

}  // namespace orx
