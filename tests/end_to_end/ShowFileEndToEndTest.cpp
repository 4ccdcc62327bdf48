#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "PtySession.hpp"
#include "support/TempDirectory.hpp"

// The show file of the data folder, read by the real program on a terminal.

namespace orx::testing {
namespace {

using namespace std::chrono_literals;

constexpr auto timeout = 20s;
const std::string blankTitle("\xFD\x00\xB8\x00\x00\x00\x00", 7);

TEST(ShowFileEndToEnd, TheDataFoldersShowFileRenamesTheAgencyAndGivesSettings) {
  TempDirectory data;
  data.write("USR.SCR", blankTitle);
  data.write("orxterm.toml",
             "[settings]\nfast = true\ndial-number = \"(301)555-0199\"\n"
             "[texts]\nagency = \"Harbor Police\"\nwarning.prompt = \"YOUR CODE:\"\n");
  PtySession session({ORXTERM_BINARY, {}, data.path(), {}});
  ASSERT_TRUE(session.waitForText("DIALING (301)555-0199.............", timeout)) << session.screenText();
  // ORVALIS stood at 37 to 43: HARBOR POLICE keeps its centre, at 34 to 46.
  EXPECT_EQ(session.rowText(1).substr(33, 13), "HARBOR POLICE");
  ASSERT_TRUE(session.waitForText("YOUR CODE:", timeout)) << session.screenText();
  // Centred between the side bars: 2 + (78 - 25) / 2 = column 28.
  EXPECT_EQ(session.rowText(2).find("H A R B O R   P O L I C E"), std::string("║").size() + 26);
  EXPECT_NE(session.rowText(8).find("You have accessed the Harbor Police Data"), std::string::npos);
  session.write("\x03");
  ASSERT_TRUE(session.waitForText("Hit any key to return to system", timeout)) << session.screenText();
  std::this_thread::sleep_for(1s);  // keys of the pause after the message are dropped
  session.write("x");
  EXPECT_EQ(session.waitForExit(timeout), 0);
}

TEST(ShowFileEndToEnd, AFaultyShowFileShowsNothingUnlessNoShowLeavesItOut) {
  TempDirectory data;
  data.write("USR.SCR", blankTitle);
  data.write("orxterm.toml", "[texts]\n\nbanner.progam = \"RECORDS\"\n");
  {
    PtySession session({ORXTERM_BINARY, {"--fast"}, data.path(), {}});
    EXPECT_EQ(session.waitForExit(timeout), 2);
    EXPECT_NE(session.output().find("orxterm: orxterm.toml:3: unknown key texts.banner.progam (the nearest known key "
                                    "is banner.program)"),
              std::string::npos)
        << session.output();
    EXPECT_EQ(session.output().find('\x1b'), std::string::npos) << session.output();
    EXPECT_TRUE(sameModes(session.modesAtStart(), session.modesNow()));
  }
  PtySession session({ORXTERM_BINARY, {"--fast", "--no-show"}, data.path(), {}});
  ASSERT_TRUE(session.waitForText("O R V A L I S", timeout)) << session.screenText();
  session.write("\x03");
  ASSERT_TRUE(session.waitForText("Hit any key to return to system", timeout)) << session.screenText();
  std::this_thread::sleep_for(1s);  // keys of the pause after the message are dropped
  session.write("x");
  EXPECT_EQ(session.waitForExit(timeout), 0);
}

}  // namespace
}  // namespace orx::testing
