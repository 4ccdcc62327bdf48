#pragma once

#include <string>
#include <vector>

#include "console/Platform.hpp"
#include "console/posix/CommandInterpreter.hpp"
#include "console/window/SdlWindow.hpp"

namespace orx {

// Runs command lines through the command interpreter (interpreterCommand) in the window. The command
// runs on a pseudo-terminal of 80 x 25 (TERM=xterm) whose screen, a terminal emulator (libvterm)
// started from the console's screen as the window last showed it, the window shows in the PC's colours while the window's keys go to the command. The result is
// where the command left the cursor. A window closed meanwhile hangs the command up (SIGHUP to its
// process group) and ends the run: ProgramEnded. What the screen cannot tell is kept in reports(), as
// on the terminal.
class PtyCommandRunner : public CommandRunner {
 public:
  // The command's screen goes to `shown`: the window, or a recording of it.
  PtyCommandRunner(SdlWindow& window, Display& shown) : window_(window), shown_(shown) {}

  ScreenPosition run(const std::string& commandLine, ScreenPosition cursor) override;

  const std::vector<std::string>& reports() const { return reports_.lines(); }
  int lastExitStatus() const override { return reports_.lastExitStatus(); }

 private:
  SdlWindow& window_;
  Display& shown_;
  CommandReports reports_;
};

}  // namespace orx
