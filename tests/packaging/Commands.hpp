#pragma once

#include <filesystem>
#include <set>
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

// The files under `root`, as paths relative to it, with their permission bits.
std::set<std::pair<std::string, unsigned>> filesUnder(const std::filesystem::path& root);

// Where the tests find the sources of the package.
inline std::filesystem::path sourceDirectory() { return ORX_SOURCE_DIR; }

}  // namespace orx::testing
