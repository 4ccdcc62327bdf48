#pragma once

// Processes that the tests and the benchmarks start and end: a child process with its output
// captured, and an X server of their own on a free display. Without the test framework, so that the
// benchmarks share them.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orx::testing {

// A process started from here; its end (the destructor) ends it (SIGTERM) if it still runs.
class ChildProcess {
 public:
  // The environment is this process's with `variables` ("NAME=VALUE") set and `removed` taken out.
  // Standard output goes to `output` (or nowhere), standard error with it. It starts in `folder`, or
  // in this process's folder.
  ChildProcess(std::vector<std::string> arguments, const std::vector<std::string>& variables,
               const std::filesystem::path& output = "/dev/null", const std::vector<std::string>& removed = {},
               const std::filesystem::path& folder = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // The exit status (128 + the signal for a signal) once it has ended within the time; none while it
  // runs.
  std::optional<int> exitStatusWithin(std::chrono::milliseconds time);

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// An X server (Xvfb) of its own on a display number nobody uses, with one screen of `screen`
// ("WIDTHxHEIGHTxDEPTH"); running() is false when none could be started within `patience`.
class VirtualXServer {
 public:
  explicit VirtualXServer(const std::string& screen = "1024x768x24",
                          std::chrono::milliseconds patience = std::chrono::seconds(30));

  bool running() const { return server_ != nullptr; }
  const std::string& display() const { return display_; }
  std::string displayVariable() const { return "DISPLAY=" + display_; }
  // Ends the server now, as if it went away under its clients.
  void stop() { server_.reset(); }

 private:
  std::unique_ptr<ChildProcess> server_;
  std::string display_;
};

}  // namespace orx::testing
