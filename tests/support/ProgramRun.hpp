#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace orx::testing {

struct ProcessResult {
  int exitStatus = -1;
  std::string standardOutput;
  std::string standardError;
};

// Runs a program in `directory` in an empty environment (so no COLORTERM or locale steers it), with
// `standardInput` as its input and its output streams caught in files of a directory of their own,
// and waits for it.
ProcessResult runProgram(const char* binary, const std::filesystem::path& directory,
                         const std::vector<std::string>& arguments, std::string_view standardInput = {});

}  // namespace orx::testing
