#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "ConcurrentSessions.hpp"
#include "PtySession.hpp"
#include "support/TempDirectory.hpp"

// Takes for the camera, by the real program on a terminal: a take file's answers typed by whatever
// keys the actor presses, or by themselves, and a retake begun at the subject entry.

namespace orx::testing {
namespace {

using namespace std::chrono_literals;

constexpr auto timeout = 30s;
const std::string blankTitle("\xFD\x00\xB8\x00\x00\x00\x00", 7);

void writeData(TempDirectory& data, const std::string& take) {
  data.write("USR.SCR", blankTitle);
  std::vector<std::string> statistics(21, "");
  statistics[0] = "DOE";
  statistics[1] = "JOHN Q";
  data.write("DOE.DAT", recordLine(statistics));
  data.write("DOE.HST", recordLine(std::vector<std::string>(15, "LINE")));
  data.write("DOE.INV", recordLine(std::vector<std::string>(8, "FIELD")));
  data.write("take.toml", take);
}

TEST(TakeEndToEnd, TheActorsWrongKeysTypeTheScriptedAnswers) {
  TempDirectory data;
  writeData(data, "answers = [\"ORDINARY\", \"DOE\", \"JOHN\", \"123-45-6789\", \"N\", \"N\"]\n");
  PtySession session({ORXTERM_BINARY, {"--fast", "--script", "take.toml"}, data.path(), {}});
  ASSERT_TRUE(session.waitForText("ENTER YOUR ACCESS CODE:", timeout)) << session.screenText();
  session.write("qwe\x7f\x1b[Drtyuizz\r");  // Backspace and Left are ignored, the keys past the answer too
  ASSERT_TRUE(session.waitForText("Enter Subjects last name: ", timeout)) << session.screenText();
  session.write("xyz");
  ASSERT_TRUE(session.waitForText("Enter Subjects last name: DOE", timeout)) << session.screenText();
  session.write("\r");
  ASSERT_TRUE(session.waitForText("Enter Subjects First Name and MI: ", timeout)) << session.screenText();
  session.write("\rabcd\r");  // an Enter before the answer is complete is ignored
  ASSERT_TRUE(session.waitForText("Enter Subjects Social Security Number: ", timeout)) << session.screenText();
  session.write("aaaaaaaaaaa\r");
  ASSERT_TRUE(session.waitForText("Do you require Personal History (Y/N)?", timeout)) << session.screenText();
  EXPECT_NE(session.screenText().find("JOHN Q"), std::string::npos) << session.screenText();
  session.write("y");  // the scripted answer is "N"
  ASSERT_TRUE(session.waitForText("DO YOU WISH TO RUN ANOTHER CHECK (Y/N)? ", timeout)) << session.screenText();
  EXPECT_EQ(session.screenText().find("P E R S O N A L   H I S T O R Y"), std::string::npos);
  session.write("y\r");
  ASSERT_TRUE(session.waitForText("DATA CARRIER LOST, DISCONNECTING", timeout)) << session.screenText();
  EXPECT_EQ(session.waitForExit(timeout), 0);
  EXPECT_TRUE(sameModes(session.modesAtStart(), session.modesNow()));
}

TEST(TakeEndToEnd, AnAutoplayedRetakeBegunAtTheSubjectEntryTakesTheFirstAnswerAsTheAccessCode) {
  TempDirectory data;
  writeData(data, "answers = [\"7ALPHA\", \"DOE\", \"JOHN\", \"1\", \"Y\", \"5\", \"N\"]\n");
  PtySession session(
      {ORXTERM_BINARY, {"--fast", "--script", "take.toml", "--autoplay", "--start-at", "SubjectEntry"}, data.path(), {}});
  ASSERT_TRUE(session.waitForText("Enter Subjects last name: ", timeout)) << session.screenText();
  EXPECT_EQ(session.output().find("ENTER YOUR ACCESS CODE:"), std::string::npos);
  ASSERT_TRUE(session.waitForText("Enter Subjects last name: DOE", timeout)) << session.screenText();
  // The code's 7 is above the lock's threshold of 5. The status screen before it goes by too fast
  // to be caught on the screen: it is looked for in the output.
  ASSERT_TRUE(session.waitForText("ACCESS DENIED", timeout)) << session.screenText();
  EXPECT_NE(session.output().find("SCANNING"), std::string::npos);
  ASSERT_TRUE(session.waitForText("DATA CARRIER LOST, DISCONNECTING", timeout)) << session.screenText();
  EXPECT_EQ(session.waitForExit(timeout), 0);
}

}  // namespace
}  // namespace orx::testing
