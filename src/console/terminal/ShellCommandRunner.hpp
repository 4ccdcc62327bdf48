#pragma once

#include <string>

#include "console/Platform.hpp"
#include "console/terminal/LinuxTerminal.hpp"

namespace orx {

// Runs command lines through the command interpreter on the console's terminal: the program named by
// COMSPEC, or /bin/sh, as `INTERPRETER -c LINE`, or with no argument (interactive) for an empty line.
// The terminal is handed to the command in its normal mode and taken back afterwards; the cursor is
// taken over from where the command left it.
class ShellCommandRunner : public CommandRunner {
 public:
  explicit ShellCommandRunner(LinuxTerminal& terminal) : terminal_(terminal) {}

  ScreenPosition run(const std::string& commandLine, ScreenPosition cursor) override;

 private:
  LinuxTerminal& terminal_;
};

}  // namespace orx
