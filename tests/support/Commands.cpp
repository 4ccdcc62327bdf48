/*
 * Runs a shell command line, collecting its output and exit status, and quotes words for use in
 * one.
 */
#include "support/Commands.hpp"

#include <sys/wait.h>

#include <array>
#include <cstdio>

namespace orx::testing {

CommandResult runCommand(const std::string& commandLine) {
  CommandResult result;
  FILE* pipe = ::popen((commandLine + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return result;
  std::array<char, 4096> buffer{};
  std::size_t got = 0;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) result.output.append(buffer.data(), got);
  const int status = ::pclose(pipe);
  // A shell ended by a signal has no exit status and gives -1, as a failed popen does.
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string shellQuoted(std::string_view text) {
  std::string quoted = "'";
  // Nothing can be escaped inside single quotes, so it's becomes 'it'\''s'.
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace orx::testing
