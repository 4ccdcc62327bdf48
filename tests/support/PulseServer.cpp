#include "support/PulseServer.hpp"

#include <signal.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

#include "support/ProgramOnPath.hpp"

extern char** environ;

namespace orx::testing {

namespace {

constexpr const char* sinkName = "orxterm_test";

// Starts `arguments` with this process's environment plus `extra`, its output into `output` and its
// errors into `errors`.
pid_t spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& extra,
            const std::filesystem::path& output, const std::filesystem::path& errors) {
  std::vector<std::string> environment(extra);
  for (char** variable = environ; *variable != nullptr; ++variable) environment.emplace_back(*variable);
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& variable : environment) envp.push_back(const_cast<char*>(variable.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  pid_t child = -1;
  const int failed = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) throw std::runtime_error("cannot start " + arguments[0] + ": " + std::strerror(failed));
  return child;
}

void stop(pid_t& child, int signal) {
  if (child <= 0) return;
  ::kill(child, signal);
  int status = 0;
  ::waitpid(child, &status, 0);
  child = -1;
}

bool takesConnections(const std::filesystem::path& socketPath) {
  const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socketPath.c_str(), sizeof(address.sun_path) - 1);
  const bool connected = ::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
  ::close(descriptor);
  return connected;
}

std::string fileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

bool PulseServer::available() { return programOnPath("pulseaudio") && programOnPath("parec"); }

PulseServer::PulseServer() : socket_(folder_.path() / "native") {
  const std::filesystem::path script = folder_.path() / "server.pa";
  std::ofstream(script) << "load-module module-null-sink sink_name=" << sinkName << " rate=" << sampleRate
                        << " channels=1\n"
                        << "load-module module-native-protocol-unix socket=" << socket_.string()
                        << " auth-anonymous=1\n"
                        << "set-default-sink " << sinkName << "\n";
  // -n: no default configuration, only the script; never a daemon in the background, never idle out.
  daemon_ = spawn({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                   "--disable-shm=yes", "--log-target=stderr", "-F", script.string()},
                  {"HOME=" + folder_.path().string(), "PULSE_RUNTIME_PATH=" + (folder_.path() / "run").string(),
                   "PULSE_STATE_PATH=" + (folder_.path() / "state").string()},
                  folder_.path() / "daemon.log", folder_.path() / "daemon.log");
  for (int attempt = 0; attempt < 200 && !takesConnections(socket_); ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (!takesConnections(socket_)) {
    stop(daemon_, SIGTERM);
    throw std::runtime_error("pulseaudio did not come up; its log:\n" + fileText(folder_.path() / "daemon.log"));
  }
}

PulseServer::~PulseServer() {
  stop(recorder_, SIGTERM);
  stop(daemon_, SIGTERM);
}

std::vector<std::pair<std::string, std::optional<std::string>>> PulseServer::clientEnvironment() const {
  return {{"PULSE_SERVER", serverAddress()},
          {"PULSE_RUNTIME_PATH", (folder_.path() / "client-run").string()},
          {"PULSE_SINK", std::string(sinkName)}};
}

void PulseServer::startRecording() {
  recorder_ = spawn({"parec", "--server=" + serverAddress(), "--device=" + std::string(sinkName) + ".monitor",
                     "--raw", "--format=s16le", "--rate=" + std::to_string(sampleRate), "--channels=1",
                     "--latency-msec=10"},
                    {}, folder_.path() / "recording.raw", folder_.path() / "parec.log");
  // parec records from the moment its stream is connected: give it that moment.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

std::vector<std::int16_t> PulseServer::stopRecording() {
  stop(recorder_, SIGINT);
  const std::string bytes = fileText(folder_.path() / "recording.raw");
  std::vector<std::int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

}  // namespace orx::testing
