#pragma once

#include <string>
#include <vector>

#include "console/Platform.hpp"
#include "console/posix/CommandInterpreter.hpp"
#include "console/terminal/LinuxTerminal.hpp"

namespace orx {

// Runs command lines through the command interpreter (interpreterCommand) on the console's terminal.
// The terminal is handed to the command in its normal mode and taken back afterwards; the cursor is
// taken over from where the command left it.
// What the screen cannot tell is kept in reports(); the run itself goes on as the flow says.
class ShellCommandRunner : public CommandRunner {
 public:
  explicit ShellCommandRunner(LinuxTerminal& terminal) : terminal_(terminal) {}

  ScreenPosition run(const std::string& commandLine, ScreenPosition cursor) override;

  const std::vector<std::string>& reports() const { return reports_.lines(); }
  int lastExitStatus() const override { return reports_.lastExitStatus(); }

 private:
  LinuxTerminal& terminal_;
  CommandReports reports_;
};

}  // namespace orx
