// Eight people at once on one data folder through a real OpenSSH server whose ForceCommand is orxterm,
// each ssh client on its own pseudo-terminal. The test runs its own sshd on a free loopback port with
// keys and a configuration of its own, and stops it at the end.

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ConcurrentSessions.hpp"
#include "support/TempDirectory.hpp"
#include "support/process/ChildProcess.hpp"
#include "support/process/LoopbackPort.hpp"
#include "support/process/ProgramOnPath.hpp"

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

std::string fileText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The sshd that this test started, in the foreground (-D) with its log in a file; stopped, and only
// it, when the guard goes.
class SshServer {
 public:
  SshServer(const fs::path& config, const fs::path& log)
      : log_(log),
        process_({.arguments = {sshdProgram.string(), "-D", "-e", "-f", config.string()},
                  .output = ProcessStream::file(log)}) {}

  // Waits until sshd takes connections on the port; else its log.
  std::optional<std::string> waitUntilListening(int port, std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (process_.started() && !process_.exitStatusWithin(0ms) && std::chrono::steady_clock::now() < deadline) {
      if (acceptsConnections(port)) return std::nullopt;
      std::this_thread::sleep_for(50ms);
    }
    return "sshd is not listening on port " + std::to_string(port) + "; its log:\n" + log();
  }
  std::string log() const { return fileText(log_); }

 private:
  fs::path log_;
  ChildProcess process_;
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
      const RunResult made = runToEnd({keygen.string(), "-q", "-t", "ed25519", "-N", "", "-f", key.string()});
      if (made.exitStatus != 0) return "ssh-keygen failed: " + made.output;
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
  const std::optional<fs::path> ssh = programOnPath("ssh");
  const std::optional<fs::path> keygen = programOnPath("ssh-keygen");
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
