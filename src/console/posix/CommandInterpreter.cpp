/*
 * Builds the argument list that starts a command interpreter, and turns a failed start or a wait
 * status into a line of text kept in order, with the last exit status beside it.
 */
#include "console/posix/CommandInterpreter.hpp"

#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "console/ConsoleFailure.hpp"

namespace orx {

std::vector<std::string> interpreterCommand(const std::string& commandLine) {
  const char* comspec = std::getenv("COMSPEC");
  // A COMSPEC that is set but empty counts as unset.
  std::vector<std::string> arguments{comspec != nullptr && *comspec != '\0' ? comspec : "/bin/sh"};
  if (!commandLine.empty()) {
    arguments.emplace_back("-c");
    arguments.push_back(commandLine);
  }
  return arguments;
}

void CommandReports::cannotStart(const std::string& interpreter, int error) {
  // Stored before the throw, so that the reason outlives the unwinding.
  lines_.push_back("cannot start " + interpreter + ": " + std::strerror(error));
  throw ConsoleFailure(error == ENOMEM || error == EAGAIN ? ConsoleFailure::Kind::outOfMemory
                                                          : ConsoleFailure::Kind::illegalFunctionCall);
}

void CommandReports::ended(const std::string& commandLine, int waitStatus) {
  const std::string command = commandLine.empty() ? "the command interpreter" : "the command " + commandLine;
  // The status must be that of an ended process: exit status 3 stays 3, signal 9 gives 137.
  lastExitStatus_ = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
  if (WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) != 0) {
    lines_.push_back(command + " ended with exit status " + std::to_string(WEXITSTATUS(waitStatus)));
  } else if (WIFSIGNALED(waitStatus)) {
    lines_.push_back(command + " was ended by signal " + std::to_string(WTERMSIG(waitStatus)));
  }
}

}  // namespace orx
