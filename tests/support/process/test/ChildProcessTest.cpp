// The child process that the tests and the benchmarks start, and the run of a program to its end:
// where its streams go, its environment and folder, its end by itself, by a signal or at a time limit.

#include "support/process/ChildProcess.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/TempDirectory.hpp"
#include "support/process/ProgramOnPath.hpp"

namespace orx::testing {
namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

std::vector<std::string> shell(const std::string& line) { return {"sh", "-c", line}; }

TEST(RunToEnd, PutsEachStreamWhereItIsAsked) {
  const TempDirectory folder;
  folder.write("given", "from a file\n");
  struct Case {
    const char* title;
    ChildSetup setup;
    std::string output;
    std::string errors;
  };
  const std::vector<Case> cases = {
      {"apart", {.arguments = shell("echo out; echo err >&2"), .errors = ProcessStream::captured()}, "out\n", "err\n"},
      {"together, in the order written",
       {.arguments = shell("echo one; echo two >&2; echo three")},
       "one\ntwo\nthree\n",
       ""},
      {"input from a text", {.arguments = {"cat"}, .input = ProcessStream::text("typed\nin\n")}, "typed\nin\n", ""},
      {"input larger than a pipe holds",
       {.arguments = {"wc", "-c"}, .input = ProcessStream::text(std::string(1 << 20, 'x'))},
       "1048576\n",
       ""},
      {"input from a file", {.arguments = {"cat"}, .input = ProcessStream::file(folder.path() / "given")}, "from a file\n", ""},
      {"no input at all", {.arguments = {"cat"}}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    const RunResult run = runToEnd(c.setup, 30s);
    EXPECT_EQ(run.exitStatus, 0) << run.failure;
    EXPECT_EQ(run.output, c.output);
    EXPECT_EQ(run.errors, c.errors);
  }
}

TEST(RunToEnd, OutputToAFileIsMadeAnewOrAddedTo) {
  const TempDirectory folder;
  const std::filesystem::path log = folder.path() / "log";
  folder.write("log", "old\n");
  for (int time = 0; time < 2; ++time) {
    ChildProcess child({.arguments = shell("echo more"), .output = ProcessStream::appendedTo(log)});
    EXPECT_EQ(child.exitStatusWithin(30s), 0);
  }
  EXPECT_EQ(folder.read("log"), "old\nmore\nmore\n");
  ChildProcess child({.arguments = shell("echo new"), .output = ProcessStream::file(log)});
  EXPECT_EQ(child.exitStatusWithin(30s), 0);
  EXPECT_EQ(folder.read("log"), "new\n");
}

TEST(RunToEnd, EnvironmentIsThisOnesWithVariablesSetAndRemovedOrOnlyThoseGiven) {
  ::setenv("ORX_KEPT", "kept", 1);
  ::setenv("ORX_REMOVED", "there", 1);
  ::setenv("ORX_REPLACED", "old", 1);
  const std::vector<std::string> show = shell("echo \"${ORX_KEPT-unset} ${ORX_REMOVED-unset} ${ORX_REPLACED-unset}\"");
  EXPECT_EQ(runToEnd({.arguments = show, .variables = {"ORX_REPLACED=new"}, .removed = {"ORX_REMOVED"}}).output,
            "kept unset new\n");
  EXPECT_EQ(runToEnd({.arguments = show, .variables = {"ORX_REPLACED=new"}, .emptyEnvironment = true}).output,
            "unset unset new\n");
}

// A PATH of the child's own is where its program is looked for, not this process's PATH.
TEST(RunToEnd, ProgramIsLookedForOnThePathTheChildIsGiven) {
  const TempDirectory folder;
  folder.write("greet", "#!/bin/sh\necho hello from greet\n");
  std::filesystem::permissions(folder.path() / "greet", std::filesystem::perms::owner_all);
  const RunResult found = runToEnd({.arguments = {"greet"}, .variables = {"PATH=/nonexistent:" + folder.path().string()}});
  EXPECT_EQ(found.exitStatus, 0) << found.failure;
  EXPECT_EQ(found.output, "hello from greet\n");
  const RunResult missing = runToEnd({.arguments = {"sh", "-c", "true"}, .variables = {"PATH=" + folder.path().string()}});
  EXPECT_EQ(missing.exitStatus, -1);
  EXPECT_NE(missing.failure.find("cannot start sh"), std::string::npos) << missing.failure;
}

TEST(RunToEnd, StartsInTheFolderGiven) {
  const TempDirectory folder;
  EXPECT_EQ(runToEnd({.arguments = {"pwd", "-P"}, .folder = folder.path()}).output,
            std::filesystem::canonical(folder.path()).string() + "\n");
}

TEST(RunToEnd, ExitStatusOrSignalOrTimeLimit) {
  struct Case {
    std::string line;
    int exitStatus;
  };
  for (const Case& c : std::vector<Case>{{"exit 3", 3}, {"kill -TERM $$", 128 + SIGTERM}, {"kill -KILL $$", 128 + SIGKILL}}) {
    SCOPED_TRACE(c.line);
    const RunResult run = runToEnd(shell(c.line));
    EXPECT_EQ(run.exitStatus, c.exitStatus);
    EXPECT_FALSE(run.timedOut);
  }
  const auto start = SteadyClock::now();
  const RunResult late = runToEnd(shell("echo begun; exec sleep 30"), 300ms);
  EXPECT_LT(SteadyClock::now() - start, 10s);
  EXPECT_TRUE(late.timedOut);
  EXPECT_EQ(late.exitStatus, -1);
  EXPECT_EQ(late.output, "begun\n");  // what it wrote before the end
}

// With SIGCHLD ignored the system reaps the child itself: the wait sees it gone rather than waiting
// out its time.
TEST(ChildProcess, AChildReapedElsewhereIsSeenToHaveEnded) {
  struct sigaction ignored {};
  ignored.sa_handler = SIG_IGN;
  struct sigaction before {};
  ::sigaction(SIGCHLD, &ignored, &before);
  ChildProcess child({.arguments = {"true"}});
  const auto start = SteadyClock::now();
  EXPECT_EQ(child.exitStatusWithin(20s), -1);
  EXPECT_LT(SteadyClock::now() - start, 10s);
  ::sigaction(SIGCHLD, &before, nullptr);
}

TEST(ChildProcess, WhatCannotStartSaysWhyAndRunsNothing) {
  ChildProcess badStream({.arguments = {"cat"}, .input = ProcessStream::captured()});
  EXPECT_FALSE(badStream.started());
  EXPECT_NE(badStream.failure().find("descriptor 0"), std::string::npos) << badStream.failure();
  ChildProcess nothing(ChildSetup{});
  EXPECT_FALSE(nothing.started());
#ifndef ORX_TESTS_UNDER_EMULATOR  // qemu-user's posix_spawn cannot report a failed exec
  ChildProcess missing({.arguments = {"/nonexistent/program"}});
  EXPECT_FALSE(missing.started());
  EXPECT_NE(missing.failure().find("cannot start /nonexistent/program: No such file"), std::string::npos)
      << missing.failure();
#endif
}

// One that ignores SIGTERM is ended by SIGKILL after the patience given; the end of the object ends
// what still runs, and waits for it, so that no process is left behind.
TEST(ChildProcess, StopEndsEvenWhatIgnoresTheSignalAndTheEndOfTheObjectEndsWhatRuns) {
  ChildProcess stubborn(
      {.arguments = shell("trap '' TERM; echo ready; while :; do sleep 0.05; done"), .output = ProcessStream::captured()});
  const auto until = SteadyClock::now() + 20s;
  while (stubborn.output() != "ready\n" && SteadyClock::now() < until) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(stubborn.output(), "ready\n");
  EXPECT_EQ(stubborn.stop(SIGTERM, 300ms), 128 + SIGKILL);

  pid_t pid = -1;
  {
    ChildProcess sleeper({.arguments = {"sleep", "30"}});
    ASSERT_TRUE(sleeper.started());
    EXPECT_FALSE(sleeper.exitStatusWithin(50ms));
    pid = sleeper.pid();
  }
  EXPECT_EQ(::kill(pid, 0), -1);  // ended and reaped: no such process any more
  EXPECT_EQ(errno, ESRCH);
}

// On a pseudo-terminal the child leads a session of its own with the terminal as its controlling
// terminal (/dev/tty opens) and as all three streams.
TEST(ChildProcess, OnAPseudoTerminalItIsTheControllingTerminal) {
  const int leader = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(leader, 0);
  ASSERT_EQ(::grantpt(leader), 0);
  ASSERT_EQ(::unlockpt(leader), 0);
  ChildProcess child({.arguments = shell("exec 3</dev/tty && echo controlled && echo on-the-terminal >&2"),
                      .terminal = ::ptsname(leader)});
  ASSERT_TRUE(child.started()) << child.failure();
  std::string shown;
  const auto until = SteadyClock::now() + 20s;
  while (shown.find("on-the-terminal") == std::string::npos && SteadyClock::now() < until) {
    pollfd ready{leader, POLLIN, 0};
    if (::poll(&ready, 1, 100) <= 0) continue;
    char bytes[256];
    const ssize_t got = ::read(leader, bytes, sizeof bytes);
    if (got <= 0) break;
    shown.append(bytes, static_cast<std::size_t>(got));
  }
  EXPECT_EQ(child.exitStatusWithin(20s), 0) << shown;
  EXPECT_EQ(shown, "controlled\r\non-the-terminal\r\n");
  ::close(leader);
}

// Two servers at once each have a display of their own, with the screen asked for; one stopped is
// gone for its clients.
TEST(VirtualXServer, EachServerHasADisplayOfItsOwnThatGoesWhenItStops) {
  if (!programOnPath("Xvfb") || !programOnPath("xdotool")) GTEST_SKIP() << "Xvfb or xdotool is not installed";
  VirtualXServer first("640x480x24");
  VirtualXServer second("800x600x24");
  ASSERT_TRUE(first.running());
  ASSERT_TRUE(second.running());
  EXPECT_NE(first.display(), second.display());
  const auto geometry = [](const VirtualXServer& server) {
    return runToEnd({.arguments = {"xdotool", "getdisplaygeometry"}, .variables = {server.displayVariable()}}, 30s);
  };
  EXPECT_EQ(geometry(first).output, "640 480\n");
  EXPECT_EQ(geometry(second).output, "800 600\n");
  first.stop();
  EXPECT_FALSE(first.running());
  EXPECT_NE(geometry(first).exitStatus, 0);
  EXPECT_EQ(geometry(second).output, "800 600\n");
}

}  // namespace
}  // namespace orx::testing
