// The console in a window, for the tests under X: runs the window script and ends with status 0, also
// when the window is closed.

#include "WindowScript.hpp"
#include "console/ClockedTonePlayer.hpp"
#include "console/posix/SystemClock.hpp"
#include "console/posix/SystemDate.hpp"
#include "console/window/PtyCommandRunner.hpp"
#include "console/window/SdlWindow.hpp"

int main() {
  const orx::PsfFont font = orx::PsfFont::load(orx::defaultFontFile());
  orx::SdlWindow window({font, 9, false, false, 0, 0, {}});
  orx::ClockedTonePlayer tones(orx::systemClock());
  orx::SystemDate date;
  orx::PtyCommandRunner commands(window);
  orx::Console console(orx::ConsoleServices{window, window, orx::systemClock(), tones, date, commands, {}});
  try {
    orx::testing::runWindowScript(console);
  } catch (const orx::ProgramEnded&) {
  }
  return 0;
}
