#include "console/terminal/ShellCommandRunner.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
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

// Starts the interpreter and waits for it; the error number when it cannot be started, else 0.
int spawnAndWait(std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGQUIT);
  sigset_t noneBlocked;
  sigemptyset(&noneBlocked);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &noneBlocked);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  pid_t child = 0;
  const int error = posix_spawnp(&child, argv[0], nullptr, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) return error;
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return 0;
}

}  // namespace

ScreenPosition ShellCommandRunner::run(const std::string& commandLine, ScreenPosition cursor) {
  std::vector<std::string> arguments{interpreter()};
  if (!commandLine.empty()) {
    arguments.emplace_back("-c");
    arguments.push_back(commandLine);
  }
  int error = 0;
  terminal_.suspend(cursor);
  {
    const KeyboardSignalsIgnored ignored;
    error = spawnAndWait(arguments);
  }
  terminal_.resume();
  if (error == ENOMEM || error == EAGAIN) throw ConsoleFailure(ConsoleFailure::Kind::outOfMemory);
  if (error != 0) throw ConsoleFailure(ConsoleFailure::Kind::illegalFunctionCall);
  return terminal_.queryCursorPosition(cursorAnswerTimeout).value_or(cursor);
}

}  // namespace orx
