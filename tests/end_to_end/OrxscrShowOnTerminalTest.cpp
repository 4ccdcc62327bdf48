// orxscr show on a real pseudo-terminal: it holds the picture until a key and then gives the user's
// screen back, as a pager does; --no-wait and a lost run leave the terminal as sound.

#include <signal.h>

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "PtySession.hpp"
#include "console/CellGrid.hpp"
#include "console/ScreenImage.hpp"
#include "support/TempDirectory.hpp"

namespace orx {
namespace {

using namespace std::chrono_literals;
using testing::PtyLaunch;
using testing::PtySession;
using testing::sameModes;

constexpr auto screenTimeout = 10s;

class OrxscrShowOnTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    CellGrid grid;
    const std::string text = "PICTURE";
    for (std::size_t k = 0; k < text.size(); ++k) {
      // The word stands in row 3, columns 5 to 11, in yellow on blue.
      grid.at(3, 5 + static_cast<int>(k)) = {static_cast<std::uint8_t>(text[k]), 0x1E};
    }
    directory.write("USR.SCR", screenImageFileBytes(grid));
  }

  // A shell that writes a line, runs orxscr show and then, unless `exec`, writes another.
  PtyLaunch shellRunningShow(const std::string& options, bool exec = false) const {
    // With -c the shell takes the word after the script as $0, so the binary's path needs no
    // quoting inside the script. The options are put in bare, and an empty string adds no
    // argument. After exec the shell is gone, so AFTER is not printed.
    const std::string script = std::string("printf 'BEFORE\\r\\n'; ") + (exec ? "exec " : "") + "\"$0\" show " +
                               options + " USR.SCR; printf AFTER";
    return {"/bin/sh", {"-c", script, ORXSCR_BINARY}, directory.path(), {}};
  }

  testing::TempDirectory directory;
};

TEST_F(OrxscrShowOnTerminal, HoldsThePictureUntilAKeyThenGivesTheScreenBack) {
  PtySession session(shellRunningShow(""));
  ASSERT_TRUE(session.waitForText("PICTURE", screenTimeout)) << session.screenText();
  EXPECT_EQ(session.rowText(1).find("BEFORE"), std::string::npos) << "drawn on a screen of its own";
  // Still running after 300 ms is the expected result: no status means that show is waiting for
  // its key.
  EXPECT_EQ(session.waitForExit(300ms), std::nullopt) << "returned without a key";
  session.write("q");
  ASSERT_EQ(session.waitForExit(screenTimeout), 0) << session.screenText();
  // The line printed before show is in row 1 again, so the picture was drawn beside the user's
  // screen and not over it.
  EXPECT_EQ(session.rowText(1).substr(0, 6), "BEFORE") << session.screenText();
  EXPECT_EQ(session.rowText(2).substr(0, 5), "AFTER") << "the cursor is back where it was";
  EXPECT_EQ(session.screenText().find("PICTURE"), std::string::npos);
  EXPECT_TRUE(sameModes(session.modesAtStart(), session.modesNow()));
}

TEST_F(OrxscrShowOnTerminal, NoWaitPrintsThePictureAndEnds) {
  PtySession session(shellRunningShow("--no-wait"));
  ASSERT_EQ(session.waitForExit(screenTimeout), 0) << session.screenText();
  // Without the wait the picture stays on the user's own screen, with the shell's next output
  // after it.
  EXPECT_NE(session.screenText().find("PICTURE"), std::string::npos) << session.screenText();
  EXPECT_NE(session.screenText().find("AFTER"), std::string::npos);
  EXPECT_TRUE(sameModes(session.modesAtStart(), session.modesNow()));
}

TEST_F(OrxscrShowOnTerminal, ASignalWhileItWaitsGivesTheScreenBackToo) {
  // The exec makes orxscr the session's own process, so the signal goes to it and not to a shell
  // around it, and the status is its own.
  PtySession session(shellRunningShow("", true));
  ASSERT_TRUE(session.waitForText("PICTURE", screenTimeout)) << session.screenText();
  session.signal(SIGTERM);
  // That is 143 for signal 15, the way a shell reports a program that a signal ended.
  ASSERT_EQ(session.waitForExit(screenTimeout), 128 + SIGTERM);
  EXPECT_EQ(session.rowText(1).substr(0, 6), "BEFORE") << session.screenText();
  EXPECT_TRUE(sameModes(session.modesAtStart(), session.modesNow()));
}

}  // namespace
}  // namespace orx
