// The recording of a run as an asciicast v2 file: its lines read back, the screen its events draw on
// an emulated terminal, and the file played by the real `asciinema cat`, also after the recording
// process was killed.

#include "console/terminal/AsciicastRecorder.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <regex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "support/EmulatedTerminal.hpp"
#include "PseudoTerminal.hpp"
#include "console/ClockedTonePlayer.hpp"
#include "console/Console.hpp"
#include "console/posix/ScreenImageFile.hpp"
#include "support/Asciicast.hpp"
#include "support/Fakes.hpp"
#include "support/process/ChildProcess.hpp"
#include "support/process/ForkedChild.hpp"
#include "support/process/ProgramOnPath.hpp"
#include "support/TempDirectory.hpp"

namespace orx {
namespace {

using namespace std::chrono_literals;
using testing::Cast;
using testing::CastEvent;
using testing::EmulatedTerminal;
using testing::decodeJsonString;
using testing::readCast;
using testing::TempDirectory;

constexpr RenderStyle recordedStyle{.trueColor = true, .softBlink = false};

// The bytes the terminal back end writes to take a terminal over, and to give it back with the cursor
// at a terminal position.
std::string takeOver() { return std::string(terminalTakeOverSequence); }
std::string giveBack(int row, int column) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H" + std::string(terminalGiveBackSequence);
}

// A console over the fakes whose display is recorded into a cast file.
struct RecordedConsole {
  explicit RecordedConsole(const std::filesystem::path& castFile)
      : recorder(shown, clock, AsciicastFile(castFile)),
        console(ConsoleServices{recorder, keys, clock, tones, date, commands, screenImagesIn(".")}) {}

  testing::VirtualClock clock;
  testing::RecordingDisplay shown;
  RecordingDisplay recorder;
  testing::ScriptedKeys keys;
  ClockedTonePlayer tones{clock};
  testing::FixedDate date;
  testing::FakeCommandRunner commands;
  Console console;
};

// Draws a few frames with a bell among them and finishes the recording at 3.75 s; the grid shown
// last. The frames are updated at 0 s, 1 s (then the bell), 3.5 s (unchanged: nothing) and 3.5 s.
CellGrid recordSession(const std::filesystem::path& castFile, int* bellsShown = nullptr) {
  RecordedConsole rig(castFile);
  Console& console = rig.console;
  console.setColors(14, 1, 0);
  console.clearScreen();
  console.printLine("\xC9\xCD\xCD\xBB O R V A L I S \"quoted\" back\\slash \xB0\xB1\xB2\xDB");
  console.waitUntil(1s);
  console.locate(12, 30);
  console.setColors(31, 4, 0);  // blinking white on red
  console.printLine("ACCESS\tCODE");
  console.beep();
  console.waitUntil(3500ms);
  console.setColors(7, 0, 0);
  console.locate(20, 1);
  console.printLine("END");  // the cursor goes on to row 21
  console.waitUntil(console.now());
  rig.clock.advance(250ms);
  rig.recorder.finish();
  EXPECT_EQ(rig.shown.lastGrid, console.grid()) << "every frame reaches the wrapped display";
  if (bellsShown != nullptr) *bellsShown = rig.shown.bells;
  return console.grid();
}

TEST(AsciicastRecorder, RecordsTheFramesWithTheirTimesAndDrawsTheLastScreen) {
  TempDirectory directory;
  const auto castFile = directory.path() / "run.cast";
  const std::time_t before = std::time(nullptr);
  int bellsShown = 0;
  const CellGrid grid = recordSession(castFile, &bellsShown);
  const std::time_t after = std::time(nullptr);
  EXPECT_EQ(bellsShown, 1);

  const Cast cast = readCast(castFile);
  std::smatch header;
  ASSERT_TRUE(std::regex_match(cast.header, header,
                               std::regex(R"(\{"version": 2, "width": 80, "height": 25, "timestamp": ([0-9]+), )"
                                          R"("title": "orxterm", "env": \{"TERM": "xterm-256color"\}\})")))
      << cast.header;
  const std::time_t stamp = std::stoll(header[1]);
  EXPECT_TRUE(stamp >= before && stamp <= after) << stamp;

  ASSERT_EQ(cast.events.size(), 5u);
  ASSERT_EQ(cast.borders.size(), 1u);  // the border colour stays 0
  EXPECT_EQ(cast.borders[0].time, "0.000000");
  EXPECT_EQ(cast.borders[0].data, "0");
  std::vector<std::string> times;
  for (const CastEvent& event : cast.events) times.push_back(event.time);
  EXPECT_EQ(times, (std::vector<std::string>{"0.000000", "1.000000", "1.000000", "3.500000", "3.750000"}));
  EXPECT_EQ(cast.events[0].data.substr(0, takeOver().size()), takeOver());
  EXPECT_NE(cast.events[1].data.find("ACCESS"), std::string::npos);
  EXPECT_EQ(cast.events[2].data, "\a");
  EXPECT_EQ(cast.events[4].data, giveBack(21, 1));

  EmulatedTerminal terminal(25, 80);
  terminal.feed(cast.allOutput());
  EXPECT_EQ(terminal.differenceFrom(grid, recordedStyle, true), "");
  EXPECT_EQ(terminal.bells(), 1);
  EXPECT_TRUE(terminal.cursorVisible());
  EXPECT_EQ(terminal.cursor(), (TerminalPosition{21, 1}));
}

TEST(AsciicastRecorder, RecordsTonesAsEventsOfTheirOwnInTheOrderOfTheFile) {
  TempDirectory directory;
  const auto castFile = directory.path() / "run.cast";
  {
    RecordedConsole rig(castFile);
    const Nanoseconds start = rig.clock.now();
    rig.recorder.recordTone(700, start + 1s, 500ms);
    rig.console.clearScreen();
    rig.clock.advance(2s);
    rig.console.printLine("X");
    rig.console.waitUntil(rig.console.now());
    // A change told after a later frame is dated at that frame, so that the times never go back.
    rig.recorder.recordTone(0, start + 1500ms, 0s);
    rig.recorder.finish();
    rig.recorder.recordTone(400, start + 3s, 1s);
  }
  const Cast cast = readCast(castFile);
  const std::vector<CastEvent>& tones = cast.tones;
  ASSERT_EQ(tones.size(), 2u);
  EXPECT_EQ(tones[0].time, "1.000000");
  EXPECT_EQ(tones[0].data, "700 0.500000");
  EXPECT_EQ(tones[1].time, "2.000000");  // not before the frame of 2 s written before it
  EXPECT_EQ(tones[1].data, "0 0.000000");
  EXPECT_EQ(cast.events.back().time, "2.000000");
}

TEST(AsciicastRecorder, AnUnchangedFrameRecordsNothingAndEveryCallIsForwarded) {
  TempDirectory directory;
  const auto castFile = directory.path() / "frames.cast";
  testing::VirtualClock clock;
  testing::RecordingDisplay shown;
  RecordingDisplay recorder(shown, clock, AsciicastFile(castFile));
  CellGrid grid;
  grid.at(3, 5) = {'A', 0x1E};
  const CursorView hidden{{3, 6}, CursorShape::hidden};
  recorder.update(grid, 0, hidden);
  clock.advance(10ms);
  recorder.update(grid, 0, hidden);
  clock.advance(10ms);
  recorder.update(grid, 0, {{3, 6}, CursorShape::underline});  // the cursor mark alone changes
  clock.advance(10ms);
  grid.at(3, 6) = {'B', 0x1E};
  recorder.update(grid, 0, {{3, 7}, CursorShape::underline});
  recorder.finish();
  recorder.finish();

  EXPECT_EQ(shown.updates, 4);
  const Cast cast = readCast(castFile);
  std::vector<std::string> times;
  for (const CastEvent& event : cast.events) times.push_back(event.time);
  EXPECT_EQ(times, (std::vector<std::string>{"0.000000", "0.020000", "0.030000", "0.030000"}));
  EXPECT_EQ(cast.events.back().data, giveBack(3, 7));
}

TEST(AsciicastRecorder, JsonStringsEscapeEveryByteClassExactly) {
  struct Case {
    std::string_view bytes;
    std::string_view json;
  };
  const Case cases[] = {
      {"", R"("")"},
      {"plain text ~ 0-9", R"("plain text ~ 0-9")"},
      {"a\"b\\c/", R"("a\"b\\c/")"},
      {std::string_view("\x00\x01\x07\x08\x09\x0a\x0d\x1b\x1f\x7f", 10),
       R"("\u0000\u0001\u0007\u0008\u0009\u000a\u000d\u001b\u001f\u007f")"},
      {"\xC3\xA9 \xE2\x95\x90 \xE2\x96\x88 \xF0\x9F\x98\x80", "\"\xC3\xA9 \xE2\x95\x90 \xE2\x96\x88 \xF0\x9F\x98\x80\""},
      {"\x80 \xBF \xFE \xFF", R"("\ufffd \ufffd \ufffd \ufffd")"},        // lone continuations, never-used bytes
      {"\xC0\x80\xC1\xBF", R"("\ufffd\ufffd\ufffd\ufffd")"},             // overlong forms
      {"\xE0\x9F\xBF", R"("\ufffd\ufffd\ufffd")"},                       // overlong three-byte form
      {"\xED\xA0\x80", R"("\ufffd\ufffd\ufffd")"},                       // a surrogate
      {"\xF4\x90\x80\x80\xF5\x80", R"("\ufffd\ufffd\ufffd\ufffd\ufffd\ufffd")"},  // past U+10FFFF
      {"\xE2\x95" "A\xE2", R"("\ufffd\ufffdA\ufffd")"},                  // cut short, in the middle and at the end
  };
  for (const Case& c : cases) {
    std::string json;
    appendJsonString(c.bytes, json);
    EXPECT_EQ(json, c.json);
  }
  // Every ASCII byte comes back as itself through a JSON reader.
  std::string ascii;
  for (int byte = 0; byte < 0x80; ++byte) ascii += static_cast<char>(byte);
  std::string json;
  appendJsonString(ascii, json);
  EXPECT_EQ(decodeJsonString(json), ascii);
}

TEST(AsciicastRecorder, AFileThatCannotBeCreatedIsNamed) {
  TempDirectory directory;
  const auto castFile = directory.path() / "missing" / "run.cast";
  try {
    AsciicastFile file(castFile);
    FAIL() << "created";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
    EXPECT_EQ(std::string(error.what()), "cannot create " + castFile.string() + ": " + error.code().message());
  }
}

TEST(AsciicastRecorder, AFailedWriteIsReportedAtTheEndAndTheRunGoesOn) {
  const std::filesystem::path full = "/dev/full";
  if (access(full.c_str(), W_OK) != 0) GTEST_SKIP() << "no " << full;
  testing::VirtualClock clock;
  testing::RecordingDisplay shown;
  RecordingDisplay recorder(shown, clock, AsciicastFile(full));
  CellGrid grid;
  grid.at(1, 1) = {'X', 0x07};
  recorder.update(grid, 0, {});
  recorder.bell();
  EXPECT_EQ(shown.updates, 1);
  EXPECT_EQ(shown.bells, 1);
  try {
    recorder.finish();
    FAIL() << "no failure reported";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code(), std::errc::no_space_on_device);
    EXPECT_NE(std::string(error.what()).find("cannot write " + full.string()), std::string::npos) << error.what();
  }
  EXPECT_NO_THROW(recorder.finish());
}

// `asciinema cat FILE` on a pseudo-terminal (it sets its terminal, /dev/tty, to raw mode), and the
// screen of that terminal once it has ended.
class AsciinemaPlayback {
 public:
  AsciinemaPlayback() : program_(testing::programOnPath("asciinema")) {}
  bool available() const { return program_.has_value(); }

  // Runs it to the end; the exit status, and `look` run on the screen.
  template <typename Look>
  int play(const std::filesystem::path& castFile, Look look) {
    testing::PseudoTerminal pty;
    testing::PtyScreen screen(pty);
    // asciinema keeps its configuration (an install id) in a folder of the test's.
    testing::ChildProcess player({.arguments = {program_->string(), "cat", castFile.string()},
                                  .variables = {"ASCIINEMA_CONFIG_HOME=" + configHome_.path().string()},
                                  .terminal = ptsname(pty.master())});
    const int status = player.exitStatusWithin(std::chrono::minutes(2)).value_or(-1);
    screen.inspect([&](const EmulatedTerminal& shown, const std::string& received) { look(shown, received); });
    return status;
  }

 private:
  std::optional<std::filesystem::path> program_;
  TempDirectory configHome_;
};

TEST(AsciicastRecorder, AsciinemaPlaysTheRecordingToTheLastScreen) {
  AsciinemaPlayback asciinema;
  if (!asciinema.available()) GTEST_SKIP() << "asciinema is not installed";
  TempDirectory directory;
  const auto castFile = directory.path() / "run.cast";
  const CellGrid grid = recordSession(castFile);
  const int status = asciinema.play(castFile, [&](const EmulatedTerminal& shown, const std::string& received) {
    EXPECT_EQ(shown.differenceFrom(grid, recordedStyle, true), "") << received;
    EXPECT_EQ(shown.bells(), 1);
    EXPECT_EQ(shown.cursor(), (TerminalPosition{21, 1}));
  });
  EXPECT_EQ(status, 0);
}

// Frame `number` of the killed recording: its number in a colour of its own on a row of its own.
CellGrid numberedFrame(int number) {
  CellGrid grid;
  const std::string text = "frame " + std::to_string(number);
  const auto attribute = static_cast<std::uint8_t>(0x0F | ((number % 7 + 1) << 4));
  for (std::size_t i = 0; i < text.size(); ++i) {
    grid.at(number % screenRows + 1, 10 + static_cast<int>(i)) = {static_cast<std::uint8_t>(text[i]), attribute};
  }
  return grid;
}

TEST(AsciicastRecorder, ARecordingCutOffByKillPlaysUpToItsLastEvent) {
  TempDirectory directory;
  const auto castFile = directory.path() / "killed.cast";
  testing::ForkedChild child([&](int) {
    testing::VirtualClock clock;
    testing::RecordingDisplay shown;
    RecordingDisplay recorder(shown, clock, AsciicastFile(castFile));
    for (int number = 0; number < 10'000'000; ++number) {
      recorder.update(numberedFrame(number), 0, {});
      clock.advance(10ms);
    }
  });
  // Killed once a few hundred events are in the file.
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  std::error_code noFileYet;
  while ((std::filesystem::file_size(castFile, noFileYet) < 30'000 || noFileYet) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(1ms);
  }
  child.signal(SIGKILL);
  const int status = child.status();
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

  const Cast cast = readCast(castFile);
  ASSERT_GE(cast.events.size(), 100u);
  const int lastFrame = static_cast<int>(cast.events.size()) - 1;
  char lastTime[32];
  std::snprintf(lastTime, sizeof lastTime, "%.6f", lastFrame * 0.01);
  EXPECT_EQ(cast.events.back().time, lastTime);
  EmulatedTerminal terminal(25, 80);
  terminal.feed(cast.allOutput());
  EXPECT_EQ(terminal.differenceFrom(numberedFrame(lastFrame), recordedStyle, true), "");

  AsciinemaPlayback asciinema;
  if (!asciinema.available()) GTEST_SKIP() << "asciinema is not installed";
  const int played = asciinema.play(castFile, [&](const EmulatedTerminal& shown, const std::string&) {
    EXPECT_EQ(shown.differenceFrom(numberedFrame(lastFrame), recordedStyle, true), "");
  });
  EXPECT_EQ(played, 0);
}

}  // namespace
}  // namespace orx
