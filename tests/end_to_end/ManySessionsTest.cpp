// Eight orxterm sessions in input mode on one data folder at once, each on its own pseudo-terminal,
// as when several people are offered the program on one machine.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include "ConcurrentSessions.hpp"
#include "records/RecordLock.hpp"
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

// A session that cannot have the folder's lock gives up after the program's few seconds with the notice
// of a file that cannot be written, instead of hanging.
TEST(ManySessions, AWriteThatFindsTheFolderLockedLongerEndsWithANotice) {
  TempDirectory folder;
  folder.write("USR.SCR", emptyTitleImage());
  const int otherSession = ::open((folder.path() / std::string(recordLockFileName)).c_str(),
                                  O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
  ASSERT_EQ(::flock(otherSession, LOCK_EX | LOCK_NB), 0);

  PtySession session({ORXTERM_BINARY, {"--fast"}, folder.path(), {}});
  const SubjectEntry subject = subjectsOfSession(0, 1, 0).front();
  for (const auto& [text, keys] : {std::pair{"ENTER YOUR ACCESS CODE:", std::string("KOBRA\r")},
                                   {"(P)ersonal Data OR (A)Larm Data?", "P\r"},
                                   {"P E R S O N A L   S T A T I S T I C S", ""}}) {
    ASSERT_TRUE(session.waitForText(text, 20s)) << session.screenText();
    session.write(keys);
  }
  for (const std::string& entry : subject.statistics) session.write(entry + "\r");
  const std::string notice = "THE FILE " + subject.lastName + ".DAT CANNOT BE WRITTEN, PRESS ENTER";
  EXPECT_TRUE(session.waitForText(notice, 20s)) << session.screenText();
  EXPECT_FALSE(folder.exists(subject.lastName + ".DAT"));
  session.write("\r");
  EXPECT_EQ(session.waitForExit(20s), 0);
  ::close(otherSession);
}

}  // namespace
}  // namespace orx::testing
