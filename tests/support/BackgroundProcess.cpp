/*
 * Starts a program with its input and output tied to files and follows it by process id until it
 * is reaped. waitForExit is the one place that sets status_; while that is empty the id still
 * belongs to the child, and once it is set no more signals are sent, since the system may reuse
 * the number. runTool builds on this to run one program and return what it wrote.
 */
#include "support/BackgroundProcess.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/TempDirectory.hpp"

extern char** environ;

namespace orx::testing {

namespace {

// A program ended by SIGTERM (15) gives 143, the way shells report it.
std::optional<int> statusOf(int waitStatus) {
  if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
  if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
  return std::nullopt;
}

}  // namespace

BackgroundProcess::BackgroundProcess(const std::vector<std::string>& arguments,
                                     const std::filesystem::path& outputFile,
                                     const std::optional<std::filesystem::path>& input) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // With /dev/null, a program that reads its input gets end of file at once instead of sharing the
  // test's own input.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input ? input->c_str() : "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  // The actions run in the order they were added, so standard error joins the file only because
  // standard output was opened on it first.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  // posix_spawnp returns the error number itself, and argv must end with the null pointer added
  // above.
  const int error = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) throw std::runtime_error("cannot start " + arguments[0] + ": " + std::strerror(error));
}

BackgroundProcess::~BackgroundProcess() {
  if (status_) return;
  ::kill(pid_, SIGTERM);
  // SIGKILL cannot be caught or ignored; the second wait is there to reap the child.
  if (!waitForExit(std::chrono::seconds(5))) {
    ::kill(pid_, SIGKILL);
    waitForExit(std::chrono::seconds(5));
  }
}

void BackgroundProcess::signal(int number) const {
  if (!status_) ::kill(pid_, number);
}

std::optional<int> BackgroundProcess::waitForExit(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!status_) {
    int waitStatus = 0;
    // WNOHANG returns at once while the child runs, which lets the loop keep its deadline. Asking
    // before looking at the clock means that even a zero timeout checks once.
    const pid_t ended = ::waitpid(pid_, &waitStatus, WNOHANG);
    if (ended == pid_) {
      status_ = statusOf(waitStatus);
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return status_;
}

void BackgroundProcess::stop() {
  signal(SIGTERM);
  waitForExit(std::chrono::seconds(10));
}

ToolResult runTool(const std::vector<std::string>& arguments, std::chrono::milliseconds timeout,
                   const std::optional<std::filesystem::path>& input) {
  TempDirectory folder;
  const std::filesystem::path output = folder.path() / "output";
  ToolResult result;
  {
    // The inner block matters: on a timeout the status is -1 and the destructor ends the program
    // before its output is read.
    BackgroundProcess tool(arguments, output, input);
    result.status = tool.waitForExit(timeout).value_or(-1);
  }
  std::ifstream file(output);
  std::ostringstream text;
  text << file.rdbuf();
  result.output = text.str();
  return result;
}

}  // namespace orx::testing
