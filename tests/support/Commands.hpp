#pragma once

#include <string>
#include <string_view>

namespace orx::testing {

struct CommandResult {
  int exitStatus = -1;
  std::string output;  // standard output and standard error together
};

// Runs a shell command line and waits for it.
CommandResult runCommand(const std::string& commandLine);

// A word for the shell that it takes as it is.
std::string shellQuoted(std::string_view text);

}  // namespace orx::testing
