#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>
#include <thread>

#include "PtySession.hpp"
#include "support/TempDirectory.hpp"

namespace orx::testing {
namespace {

using namespace std::chrono_literals;

constexpr auto screenTimeout = 20s;

std::string titleImage(std::size_t cells) {
  std::string bytes("\xFD\x00\xB8\x00\x00\xA0\x0F", 7);
  for (std::size_t cell = 0; cell < cells; ++cell) bytes += "#\x1E";
  return bytes;
}

// Every failure keeps its notice on the screen and tells the operator its cause on standard error,
// once the terminal is the user's again.
TEST(FailureCauses, EachFailureKeepsItsNoticeAndItsCauseIsToldAfterTheTerminalIsRestored) {
  struct Case {
    std::string name;
    std::function<void(const TempDirectory&)> prepare;
    std::string keys;     // typed once the warning screen is up (none when the title fails)
    std::string notice;
    std::string answer;   // ends the run from the notice
    std::string cause;
  };
  const std::vector<Case> cases = {
      {"a title image cut short", [](const TempDirectory& d) { d.write("USR.SCR", titleImage(1000).substr(0, 1000)); },
       "", "THE FILE USR.SCR IS MISSING, PRESS ENTER", "\r",
       "orxterm: USR.SCR: image too short: 1000 bytes, the header asks for 4007"},
      {"a record of garbage",
       [](const TempDirectory& d) {
         d.write("USR.SCR", titleImage(2000));
         d.write("GARBAGE.DAT", "just some words\r\n");
         d.write("GARBAGE.HST", "\"1\",\"2\"\r\n");
       },
       "1\rGARBAGE\rA\r1\r", "THIS SUBJECT DOES NOT HAVE AN ORX DATA FILE", "N\r",
       "orxterm: GARBAGE.DAT: cannot be read: it holds 1 field; 21 are read"},
      {"a record file that may not be written",
       [](const TempDirectory& d) {
         d.write("USR.SCR", titleImage(2000));
         d.write("ALARM.DAT", "\"1\",\"2\"\r\n");
         ::chmod((d.path() / "ALARM.DAT").c_str(), 0444);
       },
       "KOBRA\rA\r5550100\rTOWN\r", "THE FILE ALARM.DAT CANNOT BE WRITTEN, PRESS ENTER", "\r",
       "orxterm: ALARM.DAT: cannot be written: the file may not be written"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDirectory directory;
    c.prepare(directory);
    PtySession session({ORXTERM_BINARY, {"--fast"}, directory.path(), {}});
    if (!c.keys.empty()) {
      ASSERT_TRUE(session.waitForText("ENTER YOUR ACCESS CODE:", screenTimeout)) << session.screenText();
      session.write(c.keys);
    }
    ASSERT_TRUE(session.waitForText(c.notice, screenTimeout)) << session.screenText();
    session.write(c.answer);
    ASSERT_EQ(session.waitForExit(screenTimeout), 0) << session.output();
    const std::string output = session.output();
    const std::size_t told = output.find(c.cause + "\r\n");
    ASSERT_NE(told, std::string::npos) << output.substr(output.size() > 400 ? output.size() - 400 : 0);
    // Nothing is drawn after it: the line stands below the restored terminal's last output.
    EXPECT_EQ(output.find('\x1b', told), std::string::npos);
    EXPECT_TRUE(sameModes(session.modesAtStart(), session.modesNow()));
  }
}

}  // namespace
}  // namespace orx::testing
