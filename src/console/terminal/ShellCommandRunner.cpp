#include "console/terminal/ShellCommandRunner.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "console/ConsoleFailure.hpp"

extern char** environ;

namespace orx {

namespace {

constexpr auto cursorAnswerTimeout = std::chrono::milliseconds(300);

std::string interpreter() {
  const char* comspec = std::getenv("COMSPEC");
  return comspec != nullptr && *comspec != '\0' ? comspec : "/bin/sh";
}

// While the command runs, Ctrl+C and Ctrl+\ on the terminal are the command's: this process ignores
// them, and the command gets their default actions.
class KeyboardSignalsIgnored {
 public:
  KeyboardSignalsIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &savedInterrupt_);
    sigaction(SIGQUIT, &ignore, &savedQuit_);
  }
  ~KeyboardSignalsIgnored() {
    sigaction(SIGINT, &savedInterrupt_, nullptr);
    sigaction(SIGQUIT, &savedQuit_, nullptr);
  }
  KeyboardSignalsIgnored(const KeyboardSignalsIgnored&) = delete;
  KeyboardSignalsIgnored& operator=(const KeyboardSignalsIgnored&) = delete;

 private:
  struct sigaction savedInterrupt_ {};
  struct sigaction savedQuit_ {};
};

// The errno of a posix_spawn step, or 0; each step's result is kept, the first failure wins.
class SpawnAttributes {
 public:
  SpawnAttributes() { check(posix_spawnattr_init(&attributes_)); }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;

  void check(int result) {
    if (error_ == 0) error_ = result;
  }
  posix_spawnattr_t* get() { return &attributes_; }
  int error() const { return error_; }

 private:
  posix_spawnattr_t attributes_;
  int error_ = 0;
};

struct CommandOutcome {
  int startError = 0;  // the errno when the interpreter could not be started
  int status = 0;      // waitpid's status otherwise
};

// Starts the interpreter and waits for it.
CommandOutcome spawnAndWait(std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  SpawnAttributes attributes;
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGQUIT);
  sigset_t noneBlocked;
  sigemptyset(&noneBlocked);
  attributes.check(posix_spawnattr_setsigdefault(attributes.get(), &defaults));
  attributes.check(posix_spawnattr_setsigmask(attributes.get(), &noneBlocked));
  attributes.check(posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK));
  if (attributes.error() != 0) return {attributes.error()};

  pid_t child = 0;
  if (const int error = posix_spawnp(&child, argv[0], nullptr, attributes.get(), argv.data(), environ); error != 0) {
    return {error};
  }
  CommandOutcome outcome;
  while (waitpid(child, &outcome.status, 0) < 0) {
    if (errno != EINTR) return {errno};
  }
  return outcome;
}

// How a command ended, when that is worth telling: anything but exit status 0.
std::optional<std::string> endingWorthTelling(const std::string& commandLine, int status) {
  const std::string command = commandLine.empty() ? "the command interpreter" : "the command " + commandLine;
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
    return command + " ended with exit status " + std::to_string(WEXITSTATUS(status));
  }
  if (WIFSIGNALED(status)) return command + " was ended by signal " + std::to_string(WTERMSIG(status));
  return std::nullopt;
}

}  // namespace

ScreenPosition ShellCommandRunner::run(const std::string& commandLine, ScreenPosition cursor) {
  std::vector<std::string> arguments{interpreter()};
  if (!commandLine.empty()) {
    arguments.emplace_back("-c");
    arguments.push_back(commandLine);
  }
  CommandOutcome outcome;
  terminal_.suspend(cursor);
  {
    const KeyboardSignalsIgnored ignored;
    outcome = spawnAndWait(arguments);
  }
  terminal_.resume();
  if (const int error = outcome.startError; error != 0) {
    reports_.push_back("cannot start " + arguments.front() + ": " + std::strerror(error));
    throw ConsoleFailure(error == ENOMEM || error == EAGAIN ? ConsoleFailure::Kind::outOfMemory
                                                            : ConsoleFailure::Kind::illegalFunctionCall);
  }
  if (auto ending = endingWorthTelling(commandLine, outcome.status)) reports_.push_back(std::move(*ending));
  return terminal_.queryCursorPosition(cursorAnswerTimeout).value_or(cursor);
}

}  // namespace orx
