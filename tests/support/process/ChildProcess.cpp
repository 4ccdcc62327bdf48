#include "ChildProcess.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string_view>
#include <thread>

extern char** environ;

namespace orx::testing {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

ChildProcess::ChildProcess(std::vector<std::string> arguments, const std::vector<std::string>& variables,
                           const std::filesystem::path& output, const std::vector<std::string>& removed,
                           const std::filesystem::path& folder) {
  std::vector<std::string> environment(variables);
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string_view entry(*variable);
    const std::string_view name = entry.substr(0, entry.find('='));
    const auto named = [name](const std::string& other) { return other.substr(0, other.find('=')) == name; };
    if (std::none_of(variables.begin(), variables.end(), named) &&
        std::none_of(removed.begin(), removed.end(), named)) {
      environment.emplace_back(entry);
    }
  }
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&files, STDOUT_FILENO, STDERR_FILENO);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&files, folder.c_str());
  if (posix_spawnp(&pid_, argv[0], &files, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&files);
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && !exitStatusWithin(0ms)) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

std::optional<int> ChildProcess::exitStatusWithin(std::chrono::milliseconds time) {
  if (status_ || pid_ <= 0) return status_;
  const auto until = SteadyClock::now() + time;
  do {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return status_;
    }
    if (time > 0ms) std::this_thread::sleep_for(10ms);
  } while (SteadyClock::now() < until);
  return std::nullopt;
}

VirtualXServer::VirtualXServer(const std::string& screen, std::chrono::milliseconds patience) {
  for (int number = 90; number < 250 && !server_; ++number) {
    const std::string name = std::to_string(number);
    const std::string socket = "/tmp/.X11-unix/X" + name;
    const std::string lock = "/tmp/.X" + name + "-lock";
    if (std::filesystem::exists(socket) || std::filesystem::exists(lock)) continue;
    const std::string display = std::string(":").append(name);
    auto server = std::make_unique<ChildProcess>(
        std::vector<std::string>{"Xvfb", display, "-screen", "0", screen, "-nolisten", "tcp"},
        std::vector<std::string>{});
    if (!server->started()) return;  // no Xvfb
    const auto until = SteadyClock::now() + patience;
    // The server that has the number holds its lock file, which names it; another one that took the
    // number meanwhile makes this one end.
    const auto ownsNumber = [&lock, &server] {
      std::ifstream lockFile(lock);
      pid_t owner = 0;
      return lockFile >> owner && owner == server->pid();
    };
    while (!(std::filesystem::exists(socket) && ownsNumber()) && !server->exitStatusWithin(20ms) &&
           SteadyClock::now() < until) {
    }
    if (std::filesystem::exists(socket) && ownsNumber() && !server->exitStatusWithin(0ms)) {
      server_ = std::move(server);
      display_ = display;
    }
  }
}

}  // namespace orx::testing
