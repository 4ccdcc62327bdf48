#include "console/terminal/ShellCommandRunner.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <vector>

#include "console/posix/CommandInterpreter.hpp"

extern char** environ;

namespace orx {

namespace {

constexpr auto cursorAnswerTimeout = std::chrono::milliseconds(300);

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

}  // namespace

ScreenPosition ShellCommandRunner::run(const std::string& commandLine, ScreenPosition cursor) {
  std::vector<std::string> arguments = interpreterCommand(commandLine);
  CommandOutcome outcome;
  terminal_.suspend(cursor);
  {
    const KeyboardSignalsIgnored ignored;
    outcome = spawnAndWait(arguments);
  }
  terminal_.resume();
  if (outcome.startError != 0) reports_.cannotStart(arguments.front(), outcome.startError);
  reports_.ended(commandLine, outcome.status);
  return terminal_.queryCursorPosition(cursorAnswerTimeout).value_or(cursor);
}

}  // namespace orx
