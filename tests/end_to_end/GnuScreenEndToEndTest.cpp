// The real binary inside a real GNU screen, a terminal without background-colour erase, shows the
// same cells (characters, colours, backgrounds) as on a terminal that has it.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "ConcurrentSessions.hpp"
#include "PtySession.hpp"
#include "SubjectDataDirectory.hpp"
#include "support/process/ProgramOnPath.hpp"
#include "support/TempDirectory.hpp"

namespace orx::testing {
namespace {

using namespace std::chrono_literals;

// The subject's records and alarm data.
struct DataDirectory : SubjectDataDirectory {
  DataDirectory() { write("ALARM.DAT", recordLine({"(303)555-0199", "DENVER, CO"})); }
};

// The program with fast tones, no sound, and pauses (0.45 s) long enough for the alarm screen to be
// read before the end clears it.
const std::vector<std::string> programArguments = {"--pass-delay", "300", "--tempo", "100", "--sound", "none"};

// GNU screen of its own: its sockets in a folder of the test's, its settings from a file of the test's
// (never the user's or the system's), its windows of type screen-256color (no bce), UTF-8.
struct ScreenLaunch {
  TempDirectory sockets;
  TempDirectory settings;
  PtyLaunch launch;

  ScreenLaunch(const std::filesystem::path& screen, const DataDirectory& data) {
    settings.write("screenrc",
                   "startup_message off\n"
                   "defbce off\n"
                   "defutf8 on\n"
                   "altscreen off\n"
                   "vbell off\n"
                   "hardstatus off\n"
                   "term screen-256color\n");
    const std::string settingsFile = (settings.path() / "screenrc").string();
    launch.program = screen.string();
    launch.arguments = {"-U", "-c", settingsFile, "-S", "orxterm-test", ORXTERM_BINARY};
    launch.arguments.insert(launch.arguments.end(), programArguments.begin(), programArguments.end());
    launch.directory = data.path();
    launch.environment = {{"SCREENDIR", sockets.path().string()}, {"SYSSCREENRC", settingsFile},
                          {"SCREENRC", settingsFile}, {"HOME", settings.path().string()}, {"STY", std::nullopt}};
  }
};

bool sameColour(const VTermColor& a, const VTermColor& b) {
  if (VTERM_COLOR_IS_DEFAULT_FG(&a) != VTERM_COLOR_IS_DEFAULT_FG(&b)) return false;
  if (VTERM_COLOR_IS_DEFAULT_BG(&a) != VTERM_COLOR_IS_DEFAULT_BG(&b)) return false;
  if (VTERM_COLOR_IS_INDEXED(&a) != VTERM_COLOR_IS_INDEXED(&b)) return false;
  if (VTERM_COLOR_IS_INDEXED(&a)) return a.indexed.idx == b.indexed.idx;
  return a.rgb.red == b.rgb.red && a.rgb.green == b.rgb.green && a.rgb.blue == b.rgb.blue;
}

std::string describe(const VTermColor& colour) {
  if (VTERM_COLOR_IS_DEFAULT_FG(&colour) || VTERM_COLOR_IS_DEFAULT_BG(&colour)) return "default";
  if (VTERM_COLOR_IS_INDEXED(&colour)) return "index " + std::to_string(colour.indexed.idx);
  return "rgb " + std::to_string(colour.rgb.red) + "," + std::to_string(colour.rgb.green) + "," +
         std::to_string(colour.rgb.blue);
}

// The cells in which the two screens differ, described one a line (at most `listed` of them), and
// their count; a blank's foreground is not seen and not compared.
std::pair<int, std::string> differences(const PtySession& wanted, const PtySession& shown, int listed = 5) {
  int count = 0;
  std::ostringstream list;
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const VTermScreenCell a = wanted.cellAsWritten(row, column);
      const VTermScreenCell b = shown.cellAsWritten(row, column);
      const char32_t glyphA = a.chars[0] == 0 ? U' ' : a.chars[0];
      const char32_t glyphB = b.chars[0] == 0 ? U' ' : b.chars[0];
      const bool blank = glyphA == U' ';
      std::string fault;
      if (glyphA != glyphB) {
        fault = "glyph U+" + std::to_string(glyphA) + " / U+" + std::to_string(glyphB);
      } else if (!sameColour(a.bg, b.bg)) {
        fault = "background " + describe(a.bg) + " / " + describe(b.bg);
      } else if (!blank && !sameColour(a.fg, b.fg)) {
        fault = "foreground " + describe(a.fg) + " / " + describe(b.fg);
      } else if (!blank && a.attrs.blink != b.attrs.blink) {
        fault = "blink";
      }
      if (fault.empty()) continue;
      if (++count <= listed) list << "cell " << row << "," << column << ": " << fault << "\n";
    }
  }
  return {count, list.str()};
}

class GnuScreenEndToEnd : public ::testing::Test {
 protected:
  // Reads both sessions until both show `text` and then stay quiet for a moment: the screens are whole.
  static void waitForBoth(PtySession& direct, PtySession& screened, std::string_view text) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    for (PtySession* session : {&direct, &screened}) {
      while (session->screenText().find(text) == std::string::npos) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "never shown: " << text << "\n" << session->screenText();
        // Both are read meanwhile, so that neither runs on unseen.
        direct.pump(10ms);
        screened.pump(10ms);
      }
    }
    while (direct.pump(100ms) || screened.pump(100ms)) {
    }
  }
  static void expectSameScreen(PtySession& direct, PtySession& screened, std::string_view text) {
    ASSERT_NO_FATAL_FAILURE(waitForBoth(direct, screened, text));
    const auto [count, list] = differences(direct, screened);
    EXPECT_EQ(count, 0) << "at \"" << text << "\":\n" << list << screened.screenText();
  }
  // Both sessions to `prompt`, then `keys` typed at both.
  static void answer(PtySession& direct, PtySession& screened, std::string_view prompt, std::string_view keys) {
    ASSERT_NO_FATAL_FAILURE(waitForBoth(direct, screened, prompt));
    direct.write(keys);
    screened.write(keys);
  }
};

TEST_F(GnuScreenEndToEnd, WarningStatisticsAndAlarmScreensShowTheSameCellsAsOnATerminalWithBce) {
  const auto screen = programOnPath("screen");
  ASSERT_TRUE(screen) << "GNU screen is not installed (Debian package screen)";
  DataDirectory directData;
  DataDirectory screenedData;
  ScreenLaunch screenLaunch(*screen, screenedData);
  PtySession direct({ORXTERM_BINARY, programArguments, directData.path(), {}});
  PtySession screened(screenLaunch.launch);

  ASSERT_NO_FATAL_FAILURE(expectSameScreen(direct, screened, "ENTER YOUR ACCESS CODE:"));
  // A first digit above the lock threshold: the history is turned away to the special code.
  answer(direct, screened, "ENTER YOUR ACCESS CODE:", "9\r");
  answer(direct, screened, "Enter Subjects last name:", "DOE\r");
  answer(direct, screened, "Enter Subjects First Name and MI:", "JOHNNY\r");
  answer(direct, screened, "Enter Subjects Social Security Number:", "1\r");
  ASSERT_NO_FATAL_FAILURE(expectSameScreen(direct, screened, "Do you require Personal History (Y/N)?"));
  answer(direct, screened, "Do you require Personal History (Y/N)?", "Y");
  answer(direct, screened, "ENTER SPECIAL ACCESS CODE:", "8\r");
  ASSERT_NO_FATAL_FAILURE(expectSameScreen(direct, screened, "ACCESS BEING TERMINATED"));
  EXPECT_EQ(direct.waitForExit(20s), 0);
  EXPECT_EQ(screened.waitForExit(20s), 0);
}

}  // namespace
}  // namespace orx::testing
