#include <chrono>
#include <string>

#include "flow/Flow.hpp"

namespace orx {

namespace {

void endCleared(Console& console) {
  console.setColors(Colour::White, Colour::Black, Colour::Black);
  console.clearScreen();
}

// The whole screen in one colour; the tone sounds as the colour comes up.
void flash(Flow& flow, Colour::Number colour, int frequency) {
  flow.console.setColors(colour, colour, colour);
  flow.console.sound(frequency, 3);
  flow.console.clearScreen();
  // A pause counted in empty passes, as every pause of the flow is: its length follows the pass delay.
  countedPasses(flow, 100, [] {});
}

// The payoff stays readable for as long as the settings say: until a key or for some seconds. A
// pause like any other, so that the show's skip ends it and its hold holds it.
void holdAlarm(Flow& flow) {
  const AlarmHold& hold = flow.settings.alarmHold;
  if (hold.kind == AlarmHold::Kind::none) return;
  constexpr auto pass = std::chrono::milliseconds(10);
  Console& console = flow.console;
  const auto start = console.now() - console.timeHeld();
  const auto length = std::chrono::duration_cast<Nanoseconds>(std::chrono::duration<double>(hold.seconds));
  for (int i = 1;; ++i) {
    if (hold.kind == AlarmHold::Kind::key && console.takeWaitingKey()) return;
    if (hold.kind == AlarmHold::Kind::seconds && (i - 1) * pass >= length) return;
    if (!console.waitUntil(start + console.timeHeld() + i * pass)) return;
  }
}

}  // namespace

TerminalScreen runAlarmMenu(Flow& flow) {
  Console& console = flow.console;
  TerminalState& state = flow.state;
  console.locate(20, 35);
  state.alarmMenuAnswer = console.readLine(flow.texts.alarmMenu, false);
  const std::string& answer = state.alarmMenuAnswer;
  return answer == "A" || answer == "a" ? TerminalScreen::AlarmEntry : TerminalScreen::Statistics;
}

TerminalScreen runAlarmEntry(Flow& flow) {
  Console& console = flow.console;
  TerminalState& state = flow.state;
  console.clearScreen();
  state.alarmPhone = console.readLine(flow.texts.alarmPhonePrompt, false);
  console.printLine("");
  console.printLine("");
  state.alarmPlace = console.readLine(flow.texts.alarmPlacePrompt, false);
  writeRecordFile(flow, "ALARM.DAT", {state.alarmPhone, state.alarmPlace});
  console.printLine("");
  console.printLine("");
  state.moreDataAnswer = console.readLine(flow.texts.moreDataQuestion, false);
  const std::string& answer = state.moreDataAnswer;
  if (answer == "I" || answer == "i") return TerminalScreen::Warning;
  endCleared(console);
  return TerminalScreen::End;
}

TerminalScreen runIntrusionAlarm(Flow& flow) {
  Console& console = flow.console;
  TerminalState& state = flow.state;
  flow.records.closeAllFiles();
  std::string* const traced[] = {&state.tracedPhone, &state.tracedPlace};
  flow.records.readRecord("ALARM.DAT", traced);

  for (int cycle = 0; cycle < 7; ++cycle) {
    flash(flow, Colour::Red, 700);
    flash(flow, Colour::Black, 400);
  }

  console.setColors(Colour::blinking(Colour::Yellow), Colour::Red, Colour::Red);
  console.clearScreen();
  const ScreenTexts& texts = flow.texts;
  printAt(console, 5, columnCentredOn(centres::unauthorizedAccess, texts.unauthorizedAccess),
          texts.unauthorizedAccess);
  console.setColors(Colour::BrightWhite, Colour::Red, Colour::Red);
  printAt(console, 9, 25, texts.phoneTracedTo + state.tracedPhone);
  printAt(console, 11, 25, state.tracedPlace);
  console.setForeground(Colour::Yellow);
  printAt(console, 14, 25, texts.authoritiesNotified);
  console.setForeground(Colour::BrightWhite);
  printAt(console, 22, 2, texts.accessTerminated);
  flow.events.alarmShown(state.tracedPhone, state.tracedPlace);
  standbyPause(flow);
  holdAlarm(flow);
  endCleared(console);
  return TerminalScreen::End;
}

}  // namespace orx
