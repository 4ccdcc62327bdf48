#pragma once

// A fork of the test itself that runs a piece of the program's own code (under a file size limit, as
// another user, on a terminal of its own, killed in the middle of its work), where starting a program
// (ChildProcess) would not do.

#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>

namespace orx::testing {

// Runs `body` in a child, which reports to the parent through a pipe and never returns into the test:
// it ends with exit status 0 when the body returns, 3 when it throws (or with the body's own _exit).
// Its end (the destructor) kills the child if it still runs.
class ForkedChild {
 public:
  template <typename Body>
  explicit ForkedChild(Body body) {
    int ends[2];
    if (pipe(ends) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      close(ends[0]);
      try {
        body(ends[1]);
      } catch (...) {
        _exit(3);
      }
      _exit(0);
    }
    close(ends[1]);
    reports_ = ends[0];
  }
  ~ForkedChild() {
    close(reports_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  ForkedChild(const ForkedChild&) = delete;
  ForkedChild& operator=(const ForkedChild&) = delete;

  // In the child: tells the parent these bytes.
  static void report(int pipe, std::string_view text) {
    [[maybe_unused]] const auto written = write(pipe, text.data(), text.size());
  }
  // What the child reported, up to `length` bytes or until it closed the pipe; at most 20 s.
  std::string reported(std::size_t length = std::string::npos) {
    std::string text;
    pollfd ready{reports_, POLLIN, 0};
    while (text.size() < length && poll(&ready, 1, 20000) > 0) {
      char bytes[256];
      const ssize_t count = read(reports_, bytes, std::min(sizeof bytes, length - text.size()));
      if (count <= 0) break;
      text.append(bytes, static_cast<std::size_t>(count));
    }
    return text;
  }
  void signal(int signalNumber) { kill(pid_, signalNumber); }
  // The child's wait status once it has ended, or (with WUNTRACED) stopped.
  int status(int options = 0) {
    int status = 0;
    waitpid(pid_, &status, options);
    if (!WIFSTOPPED(status)) pid_ = -1;
    return status;
  }

 private:
  pid_t pid_ = -1;
  int reports_ = -1;
};

}  // namespace orx::testing
