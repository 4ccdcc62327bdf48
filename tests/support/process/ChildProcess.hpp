#pragma once

// Processes that the tests and the benchmarks start and end: a child process with its streams where
// the caller wants them, a program run to its end, and an X server of their own on a free display.
// Without the test framework, so that the benchmarks share them.

#include <sys/types.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orx::testing {

// Where a standard stream of a child process goes, or, for its input, where it comes from.
class ProcessStream {
 public:
  enum class Kind { nowhere, inherited, file, appendedFile, captured, text, withOutput };

  static ProcessStream nowhere() { return {Kind::nowhere}; }  // /dev/null
  static ProcessStream inherited() { return {Kind::inherited}; }  // this process's own
  // Output: the file made anew; input: the file read.
  static ProcessStream file(std::filesystem::path path) { return {Kind::file, std::move(path)}; }
  // Output added at the end of the file, which is made if missing.
  static ProcessStream appendedTo(std::filesystem::path path) { return {Kind::appendedFile, std::move(path)}; }
  // Output kept in memory, read with ChildProcess::output() and errors().
  static ProcessStream captured() { return {Kind::captured}; }
  // Input: these bytes, then the end.
  static ProcessStream text(std::string bytes) { return {Kind::text, {}, std::move(bytes)}; }
  // Errors only: where the standard output goes, interleaved as written.
  static ProcessStream withOutput() { return {Kind::withOutput}; }

  Kind kind = Kind::nowhere;
  std::filesystem::path path{};
  std::string bytes{};
};

// How a child process is started.
struct ChildSetup {
  // The program (looked up on PATH unless it names a folder) and its arguments.
  std::vector<std::string> arguments{};
  // The environment is this process's (or none at all, with `emptyEnvironment`) with `variables`
  // ("NAME=VALUE") set and the variables named in `removed` taken out.
  std::vector<std::string> variables{};
  std::vector<std::string> removed{};
  bool emptyEnvironment = false;
  // Where it starts; empty: this process's folder.
  std::filesystem::path folder{};
  ProcessStream input = ProcessStream::nowhere();
  ProcessStream output = ProcessStream::nowhere();
  ProcessStream errors = ProcessStream::withOutput();
  // A pseudo-terminal's follower device (its name, ptsname()): the child leads a session of its own
  // with it as the controlling terminal and as all three streams, in place of the streams above.
  std::filesystem::path terminal{};
};

// A process started from here. Its end (the destructor) ends it if it still runs: SIGTERM, then
// SIGKILL when it has not ended within a few seconds. Only this process is ever signalled.
class ChildProcess {
 public:
  explicit ChildProcess(ChildSetup setup);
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
  // Why it did not start ("" when it did).
  const std::string& failure() const { return failure_; }

  // The exit status (128 + the signal for a signal; -1 when something else reaped it) once it has
  // ended within the time; none while it runs.
  std::optional<int> exitStatusWithin(std::chrono::milliseconds time);
  // Sends it `number` while it runs.
  void signal(int number);
  // Sends it `number` and waits for its end, SIGKILL after `patience`; its exit status.
  std::optional<int> stop(int number = SIGTERM, std::chrono::milliseconds patience = std::chrono::seconds(5));

  // What it has written so far to a captured standard output or error output.
  std::string output() const;
  std::string errors() const;

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
  std::string failure_;
  int processFile_ = -1;  // a pidfd, readable once it has ended; -1 where the system has none
  int capturedOutput_ = -1;
  int capturedErrors_ = -1;
};

// A child process that has started; std::runtime_error with the reason when it could not.
std::unique_ptr<ChildProcess> startChild(ChildSetup setup);

// A program run to its end.
struct RunResult {
  int exitStatus = -1;  // 128 + the signal for a signal; -1 when it did not start or ran out of time
  std::string output;   // standard output, with the errors too when they go with it
  std::string errors;
  bool timedOut = false;  // ended by us at the time limit
  std::string failure;    // why it did not start
};

// Runs the program of `setup` to its end, its standard output and its errors captured (together when
// `setup.errors` is withOutput, apart otherwise; their destinations in `setup` are not used). After
// `timeout` it is ended.
RunResult runToEnd(ChildSetup setup, std::chrono::milliseconds timeout = std::chrono::minutes(5));
// The same for arguments alone: errors with the output, this process's environment.
RunResult runToEnd(std::vector<std::string> arguments, std::chrono::milliseconds timeout = std::chrono::minutes(5));

// A word that a shell takes as it is, for the few tests that need a shell line (`sh -c`).
std::string shellQuoted(std::string_view text);

// An X server (Xvfb) of its own on a display number nobody uses, with one screen of `screen`
// ("WIDTHxHEIGHTxDEPTH"); running() is false when none took connections within `patience`.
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
