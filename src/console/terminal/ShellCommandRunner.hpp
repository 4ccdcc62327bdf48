#pragma once

#include <string>
#include <vector>

#include "console/Platform.hpp"
#include "console/terminal/LinuxTerminal.hpp"

namespace orx {

// Runs command lines through the command interpreter on the console's terminal: the program named by
// COMSPEC, or /bin/sh, as `INTERPRETER -c LINE`, or with no argument (interactive) for an empty line.
// The terminal is handed to the command in its normal mode and taken back afterwards; the cursor is
// taken over from where the command left it.
//
// What the screen cannot tell is kept for the end of the run, when the terminal is the user's again:
// why the interpreter could not be started, and a command that ended with a status other than 0 or
// by a signal. The run itself goes on as the flow says.
class ShellCommandRunner : public CommandRunner {
 public:
  explicit ShellCommandRunner(LinuxTerminal& terminal) : terminal_(terminal) {}

  ScreenPosition run(const std::string& commandLine, ScreenPosition cursor) override;

  // One line for each, in order.
  const std::vector<std::string>& reports() const { return reports_; }

 private:
  LinuxTerminal& terminal_;
  std::vector<std::string> reports_;
};

}  // namespace orx
