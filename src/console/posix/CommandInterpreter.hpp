#pragma once

#include <string>
#include <vector>

namespace orx {

// The command line as the interpreter is started on it, on the terminal and in the window alike: the
// program named by COMSPEC, or /bin/sh, as `INTERPRETER -c LINE`, or with no argument (interactive)
// for an empty line.
std::vector<std::string> interpreterCommand(const std::string& commandLine);

// What the screen cannot tell about the commands, kept for the end of the run, when the terminal is
// the user's again: why the interpreter could not be started, and a command that ended with a status
// other than 0 or by a signal. One line for each, in order.
class CommandReports {
 public:
  // Keeps the reason and throws the console failure the flow's trap shows for it: out of memory when
  // the system had no room for the process, an illegal function call otherwise.
  [[noreturn]] void cannotStart(const std::string& interpreter, int error);
  // `waitStatus` as waitpid gives it.
  void ended(const std::string& commandLine, int waitStatus);

  const std::vector<std::string>& lines() const { return lines_; }
  // The exit status of the last command that ran (128 + the signal that ended one).
  int lastExitStatus() const { return lastExitStatus_; }

 private:
  std::vector<std::string> lines_;
  int lastExitStatus_ = 0;
};

}  // namespace orx
