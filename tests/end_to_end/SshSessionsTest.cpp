// Eight people at once on one data folder through a real OpenSSH server whose ForceCommand is orxterm,
// each ssh client on its own pseudo-terminal. The test runs its own sshd on a free loopback port with
// keys and a configuration of its own, and stops it at the end.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ConcurrentSessions.hpp"
#include "support/TempDirectory.hpp"
#include "support/process/LoopbackPort.hpp"

extern char** environ;

namespace orx::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr int sessionCount = 8;
constexpr int ownSubjects = 3;
constexpr int sharedSubjects = 3;
const fs::path sshdProgram = "/usr/sbin/sshd";

// What the terminal back end writes when it gives the terminal back: colours reset, autowrap on,
// cursor shown.
const std::string_view giveBackParts[] = {"\x1b[0m", "\x1b[?7h", "\x1b[?25h"};

std::optional<fs::path> onPath(std::string_view program) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path == nullptr ? "/usr/bin:/bin" : path);
  for (std::string folder; std::getline(folders, folder, ':');) {
    const fs::path candidate = fs::path(folder) / std::string(program);
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

std::string fileText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The sshd that this test started, in the foreground (-D) with its log in a file; stopped, and only
// it, when the guard goes.
class SshServer {
 public:
  SshServer(const fs::path& config, const fs::path& log) : log_(log) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    std::vector<std::string> arguments = {sshdProgram.string(), "-D", "-e", "-f", config.string()};
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    if (::posix_spawn(&pid_, sshdProgram.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~SshServer() {
    if (pid_ <= 0 || ended()) return;
    ::kill(pid_, SIGTERM);
    for (int wait = 0; wait < 100 && !ended(); ++wait) std::this_thread::sleep_for(50ms);
    if (!ended()) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  SshServer(const SshServer&) = delete;
  SshServer& operator=(const SshServer&) = delete;

  // Waits until sshd takes connections on the port; else its log.
  std::optional<std::string> waitUntilListening(int port, std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (pid_ > 0 && !ended() && std::chrono::steady_clock::now() < deadline) {
      if (acceptsConnections(port)) return std::nullopt;
      std::this_thread::sleep_for(50ms);
    }
    return "sshd is not listening on port " + std::to_string(port) + "; its log:\n" + log();
  }
  std::string log() const { return fileText(log_); }

 private:
  bool ended() {
    if (exited_) return true;
    exited_ = ::waitpid(pid_, nullptr, WNOHANG) == pid_;
    return exited_;
  }

  fs::path log_;
  pid_t pid_ = -1;
  bool exited_ = false;
};

// The server's files in one temporary folder: host key, client key, authorized_keys, configuration,
// and the data folder that the forced command opens.
struct ServerFolder {
  TempDirectory root;
  fs::path data = root.path() / "data";
  fs::path hostKey = root.path() / "host_key";
  fs::path clientKey = root.path() / "client_key";
  fs::path config = root.path() / "sshd_config";
  int port = freeLoopbackPort();
  std::string user;

  // Empty when every file is made, else what failed.
  std::string make(const fs::path& keygen) {
    fs::create_directory(data);
    root.write("data/USR.SCR", emptyTitleImage());
    for (const fs::path& key : {hostKey, clientKey}) {
      const std::string command = "'" + keygen.string() + "' -q -t ed25519 -N '' -f '" + key.string() + "'";
      if (std::system(command.c_str()) != 0) return "ssh-keygen failed: " + command;
    }
    fs::copy_file(clientKey.string() + ".pub", root.path() / "authorized_keys");
    const passwd* account = ::getpwuid(::geteuid());
    if (account == nullptr) return "no account for this user";
    user = account->pw_name;
    // As root, sshd needs its privilege separation folder.
    if (::geteuid() == 0 && !fs::exists("/run/sshd")) fs::create_directories("/run/sshd");
    std::ofstream(config) << "ListenAddress 127.0.0.1\n"
                          << "Port " << port << "\n"
                          << "HostKey " << hostKey.string() << "\n"
                          << "PidFile " << (root.path() / "sshd.pid").string() << "\n"
                          << "AuthorizedKeysFile " << (root.path() / "authorized_keys").string() << "\n"
                          << "StrictModes no\n"
                          << "UsePAM no\n"
                          << "PasswordAuthentication no\n"
                          << "KbdInteractiveAuthentication no\n"
                          << "PubkeyAuthentication yes\n"
                          << "PermitRootLogin prohibit-password\n"
                          << "PrintMotd no\n"
                          << "PrintLastLog no\n"
                          << "ForceCommand " << ORXTERM_BINARY << " -C " << data.string() << " --fast\n";
    return {};
  }

  PtyLaunch client(const fs::path& ssh) const {
    return {ssh.string(),
            {"-tt", "-q", "-F", "/dev/null", "-i", clientKey.string(), "-o", "StrictHostKeyChecking=no", "-o",
             "UserKnownHostsFile=/dev/null", "-o", "BatchMode=yes", "-o", "IdentitiesOnly=yes", "-p",
             std::to_string(port), user + "@127.0.0.1"},
            root.path(),
            {}};
  }
};

TEST(SshSessions, EightClientsThroughOpenSshLoseNoRecordAndGetTheirTerminalsBack) {
  const std::optional<fs::path> ssh = onPath("ssh");
  const std::optional<fs::path> keygen = onPath("ssh-keygen");
  if (!fs::exists(sshdProgram) || !ssh || !keygen) GTEST_SKIP() << "needs /usr/sbin/sshd, ssh and ssh-keygen";

  ServerFolder folder;
  ASSERT_NE(folder.port, 0);
  ASSERT_EQ(folder.make(*keygen), "");
  SshServer server(folder.config, folder.root.path() / "sshd.log");
  const std::optional<std::string> notListening = server.waitUntilListening(folder.port, 10s);
  ASSERT_FALSE(notListening) << *notListening;

  const ConcurrentRun run = runConcurrentPasses(
      sessionCount, ownSubjects, sharedSubjects, [&](int) { return folder.client(*ssh); }, 60s);
  for (std::size_t session = 0; session < run.sessions.size(); ++session) {
    SCOPED_TRACE("session " + std::to_string(session));
    const PtySession& client = *run.sessions[session];
    EXPECT_EQ(run.failures[session], "") << "sshd's log:\n" << server.log();
    EXPECT_TRUE(sameModes(client.modesAtStart(), client.modesNow()));
    const std::string& output = client.output();
    const std::string lastBytes = output.substr(output.size() - std::min<std::size_t>(output.size(), 64));
    for (std::string_view part : giveBackParts) {
      EXPECT_NE(lastBytes.find(part), std::string::npos) << ::testing::PrintToString(lastBytes);
    }
  }

  const FolderTally tally = tallyFolder(folder.data, run.subjects);
  reportFigures("many sessions over ssh", run, tally);
  EXPECT_EQ(tally.writes, sessionCount * (ownSubjects + sharedSubjects) * 3);
  EXPECT_EQ(tally.lost, 0);
  EXPECT_TRUE(tally.problems.empty()) << ::testing::PrintToString(tally.problems);
}

}  // namespace
}  // namespace orx::testing
