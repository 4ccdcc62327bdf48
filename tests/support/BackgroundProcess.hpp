#pragma once

// Programs a test starts beside the one it tests (a broker, its clients), each ended by its own
// process id and never by name.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/process/LoopbackPort.hpp"

namespace orx::testing {

class BackgroundProcess {
 public:
  // Starts `arguments` (the program found on PATH) with standard output and error going to
  // `outputFile`, and `input` on its standard input when given. Throws std::runtime_error.
  BackgroundProcess(const std::vector<std::string>& arguments, const std::filesystem::path& outputFile,
                    const std::optional<std::filesystem::path>& input = std::nullopt);
  // Ends it (SIGTERM, then SIGKILL) if it still runs.
  ~BackgroundProcess();
  BackgroundProcess(const BackgroundProcess&) = delete;
  BackgroundProcess& operator=(const BackgroundProcess&) = delete;

  pid_t pid() const { return pid_; }
  void signal(int number) const;
  // Its exit status once it has ended (128 + the signal), or none after `timeout`.
  std::optional<int> waitForExit(std::chrono::milliseconds timeout);
  // SIGTERM, and the wait for its end.
  void stop();

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// Runs a program to its end; its exit status and what it wrote.
struct ToolResult {
  int status = -1;
  std::string output;
};
ToolResult runTool(const std::vector<std::string>& arguments,
                   std::chrono::milliseconds timeout = std::chrono::seconds(30),
                   const std::optional<std::filesystem::path>& input = std::nullopt);

}  // namespace orx::testing
