// Eight orxterm sessions in input mode on one data folder at once, each on its own pseudo-terminal,
// as when several people are offered the program on one machine.

#include <gtest/gtest.h>

#include "ConcurrentSessions.hpp"
#include "support/TempDirectory.hpp"

namespace orx::testing {
namespace {

using namespace std::chrono_literals;

constexpr int sessionCount = 8;
constexpr int ownSubjects = 3;
constexpr int sharedSubjects = 3;

TEST(ManySessions, EightInputModePassesInOneFolderLoseAndMixNoRecord) {
  TempDirectory folder;
  folder.write("USR.SCR", emptyTitleImage());
  const ConcurrentRun run = runConcurrentPasses(
      sessionCount, ownSubjects, sharedSubjects,
      [&](int) { return PtyLaunch{ORXTERM_BINARY, {"--fast"}, folder.path(), {}}; }, 60s);
  for (std::size_t session = 0; session < run.failures.size(); ++session) {
    EXPECT_EQ(run.failures[session], "") << "session " << session;
  }

  const FolderTally tally = tallyFolder(folder.path(), run.subjects);
  reportFigures("many sessions on pseudo-terminals", run, tally);
  EXPECT_EQ(tally.writes, sessionCount * (ownSubjects + sharedSubjects) * 3);
  EXPECT_EQ(tally.lost, 0);
  EXPECT_TRUE(tally.problems.empty()) << ::testing::PrintToString(tally.problems);
}

}  // namespace
}  // namespace orx::testing
