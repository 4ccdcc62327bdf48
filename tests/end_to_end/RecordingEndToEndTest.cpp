// The real binary recording its run with --record: the recording, played by `asciinema cat` on a
// terminal of its own, ends on the screen the program left on its terminal.

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "PtySession.hpp"
#include "support/Asciicast.hpp"
#include "support/process/ProgramOnPath.hpp"
#include "support/TempDirectory.hpp"

namespace orx::testing {
namespace {

using namespace std::chrono_literals;

constexpr auto screenTimeout = 20s;

bool sameColour(VTermColor a, VTermColor b) {
  return a.rgb.red == b.rgb.red && a.rgb.green == b.rgb.green && a.rgb.blue == b.rgb.blue;
}

// The first cell where two screens differ in glyph, colours or blink, described; empty when none.
std::string screenDifference(const PtySession& expected, const PtySession& shown) {
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const VTermScreenCell wanted = expected.cell(row, column);
      const VTermScreenCell got = shown.cell(row, column);
      const bool blank = wanted.chars[0] == 0 || wanted.chars[0] == U' ';
      const bool sameGlyph = blank ? (got.chars[0] == 0 || got.chars[0] == U' ') : got.chars[0] == wanted.chars[0];
      if (!sameGlyph || !sameColour(wanted.bg, got.bg) ||
          (!blank && (!sameColour(wanted.fg, got.fg) || wanted.attrs.blink != got.attrs.blink))) {
        return "cell " + std::to_string(row) + "," + std::to_string(column) + " differs";
      }
    }
  }
  return {};
}

TEST(RecordingEndToEnd, TheRecordingOfARunStoppedAtTheAccessCodeEndsOnTheScreenShown) {
  const auto asciinema = programOnPath("asciinema");
  if (!asciinema) GTEST_SKIP() << "asciinema is not installed";
  TempDirectory directory;
  directory.write("USR.SCR", std::string("\xFD\x00\xB8\x00\x00\x00\x00", 7));
  // 24-bit colours on the program's terminal too, so that both screens hold the same colours.
  PtySession run({ORXTERM_BINARY, {"--fast", "--record", "run.cast"}, directory.path(), {{"COLORTERM", "truecolor"}}});
  ASSERT_TRUE(run.waitForText("ENTER YOUR ACCESS CODE:", screenTimeout)) << run.screenText();
  run.write("\x03");
  ASSERT_TRUE(run.waitForText("Hit any key to return to system", screenTimeout)) << run.screenText();
  // Keys pressed during the short pause after the message are dropped.
  std::this_thread::sleep_for(1s);
  run.write("x");
  ASSERT_EQ(run.waitForExit(screenTimeout), 0);
  // The dialling's tones travel in the recording as events of their own, which asciinema passes over.
  EXPECT_FALSE(readCast(directory.path() / "run.cast").tones.empty());

  const TempDirectory configHome;  // where asciinema keeps its install id
  PtySession playback({asciinema->string(), {"cat", "run.cast"}, directory.path(),
                       {{"ASCIINEMA_CONFIG_HOME", configHome.path().string()}}});
  ASSERT_EQ(playback.waitForExit(screenTimeout), 0) << playback.screenText();
  EXPECT_NE(playback.screenText().find("*Break*"), std::string::npos) << playback.screenText();
  EXPECT_EQ(screenDifference(run, playback), "") << run.screenText() << playback.screenText();
}

TEST(RecordingEndToEnd, ARecordingThatCannotBeCreatedEndsTheRunBeforeTheTerminalIsTouched) {
  TempDirectory directory;
  PtySession run({ORXTERM_BINARY, {"--fast", "--record", "missing/run.cast"}, directory.path(), {}});
  EXPECT_EQ(run.waitForExit(screenTimeout), 2);
  EXPECT_EQ(run.output(), "orxterm: cannot create missing/run.cast: No such file or directory\r\n");
  EXPECT_TRUE(sameModes(run.modesAtStart(), run.modesNow()));
}

}  // namespace
}  // namespace orx::testing
