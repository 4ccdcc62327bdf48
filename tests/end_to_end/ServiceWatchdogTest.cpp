#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "PtySession.hpp"
#include "support/TempDirectory.hpp"

namespace orx::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto screenTimeout = 20s;

// The service manager's end of the notification socket: a datagram socket of the test's own.
class NotifySocket {
 public:
  explicit NotifySocket(std::filesystem::path path) : path_(std::move(path)) {
    descriptor_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
    if (::bind(descriptor_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      throw std::runtime_error("cannot bind " + path_.string() + ": " + std::strerror(errno));
    }
  }
  ~NotifySocket() { ::close(descriptor_); }
  const std::filesystem::path& path() const { return path_; }

  struct Message {
    Clock::time_point time;
    std::string text;
  };
  // Drops what has come so far.
  void drain() {
    char bytes[4096];
    while (::recv(descriptor_, bytes, sizeof bytes, MSG_DONTWAIT) > 0) {
    }
  }
  // What came within `timeout`, in order.
  std::vector<Message> receive(std::chrono::milliseconds timeout) {
    std::vector<Message> messages;
    const auto deadline = Clock::now() + timeout;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return messages;
      pollfd ready{descriptor_, POLLIN, 0};
      if (::poll(&ready, 1, static_cast<int>(left)) <= 0) continue;
      char bytes[4096];
      const ssize_t length = ::recv(descriptor_, bytes, sizeof bytes, 0);
      if (length > 0) messages.push_back({Clock::now(), std::string(bytes, static_cast<std::size_t>(length))});
    }
  }

 private:
  std::filesystem::path path_;
  int descriptor_ = -1;
};

std::string titleImage() {
  std::string bytes("\xFD\x00\xB8\x00\x00\xA0\x0F", 7);
  for (int cell = 0; cell < 2000; ++cell) bytes += "#\x1E";
  return bytes;
}

int pings(const std::vector<NotifySocket::Message>& messages) {
  int count = 0;
  for (const auto& message : messages) count += message.text.find("WATCHDOG=1") != std::string::npos ? 1 : 0;
  return count;
}

Clock::duration longestGap(const std::vector<NotifySocket::Message>& messages, Clock::time_point from) {
  Clock::duration longest{0};
  for (const auto& message : messages) {
    longest = std::max(longest, message.time - from);
    from = message.time;
  }
  return longest;
}

TEST(ServiceWatchdog, ReadyWhenTheFirstScreenIsUpThenPingsFromTheFlowThatStopWhenTheFlowHangs) {
#if !ORX_HAVE_SYSTEMD
  GTEST_SKIP() << "built without libsystemd";
#endif
  TempDirectory directory;
  directory.write("USR.SCR", titleImage());
  // The command the command code runs hangs the flow for three seconds, while every other thread runs.
  directory.write("hang", "#!/bin/sh\nsleep 3\n");
  ::chmod((directory.path() / "hang").c_str(), 0755);
  NotifySocket manager(directory.path() / "notify");
  PtySession session({ORXTERM_BINARY,
                      {"--fast"},
                      directory.path(),
                      {{"NOTIFY_SOCKET", manager.path().string()},
                       {"WATCHDOG_USEC", "400000"},
                       {"WATCHDOG_PID", std::nullopt},
                       {"COMSPEC", (directory.path() / "hang").string()}}});

  auto messages = manager.receive(3s);
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.front().text.rfind("READY=1", 0), 0u) << messages.front().text;
  ASSERT_TRUE(session.waitForText("ENTER YOUR ACCESS CODE:", screenTimeout)) << session.screenText();

  // Waiting for a key, the flow pings at half the interval asked for.
  auto start = Clock::now();
  messages = manager.receive(2s);
  EXPECT_GE(pings(messages), 6);
  EXPECT_LT(longestGap(messages, start), 350ms);

  // A flow that does not come back to its waits stops the pings.
  session.write("TIVERN\r");
  std::this_thread::sleep_for(300ms);
  manager.drain();
  EXPECT_EQ(pings(manager.receive(2s)), 0);
  // The command ends after three seconds, the warning screen comes back, and with it the pings.
  EXPECT_GE(pings(manager.receive(3s)), 3);

  // So does a stopped process; it pings again once it goes on.
  session.signal(SIGSTOP);
  std::this_thread::sleep_for(100ms);
  manager.drain();
  EXPECT_EQ(pings(manager.receive(1500ms)), 0);
  session.signal(SIGCONT);
  EXPECT_GE(pings(manager.receive(1s)), 3);

  session.write("\x03");
  ASSERT_TRUE(session.waitForText("Hit any key", screenTimeout));
  std::this_thread::sleep_for(700ms);
  session.write("x");
  EXPECT_EQ(session.waitForExit(screenTimeout), 0);
}

TEST(ServiceWatchdog, WithoutANotifySocketNothingIsSent) {
  TempDirectory directory;
  directory.write("USR.SCR", titleImage());
  NotifySocket manager(directory.path() / "notify");
  PtySession session({ORXTERM_BINARY, {"--fast"}, directory.path(),
                      {{"NOTIFY_SOCKET", std::nullopt}, {"WATCHDOG_USEC", "400000"}}});
  ASSERT_TRUE(session.waitForText("ENTER YOUR ACCESS CODE:", screenTimeout)) << session.screenText();
  EXPECT_TRUE(manager.receive(1s).empty());
  session.signal(SIGTERM);
  EXPECT_TRUE(session.waitForExit(screenTimeout));
}

}  // namespace
}  // namespace orx::testing
