/*
 * Runs real shell commands through PtyCommandRunner and checks what appears in an SdlWindow on an
 * offscreen video driver. Where a test must type or close the window, the command runs on a second
 * thread while the test thread watches the frames and pushes SDL events as a user would. Waits are
 * bounded by one time limit. COMSPEC and PS1 are set for the whole process, so tests that change
 * them rely on being cleaned up afterwards.
 */
#include "console/window/PtyCommandRunner.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "WindowTestSupport.hpp"
#include "console/ConsoleFailure.hpp"
#include "support/Fakes.hpp"
#include "support/TempDirectory.hpp"

namespace orx {
namespace {

using namespace std::chrono_literals;
using testing::rowText;

constexpr auto commandPatience = 20s;

class PtyCommandRunnerTest : public ::testing::Test {
 protected:
  // COMSPEC chooses the interpreter, so it is cleared before each test, whatever the caller's
  // environment holds, and again afterwards for the tests that set it.
  PtyCommandRunnerTest() { unsetenv("COMSPEC"); }
  ~PtyCommandRunnerTest() override { unsetenv("COMSPEC"); }

  // Waits until the window's frame shows what `shows` looks for.
  bool frameShows(const std::function<bool(const WindowFrame&)>& shows) {
    // The steady clock keeps the limit correct even if the system time is changed during the wait.
    const auto until = std::chrono::steady_clock::now() + commandPatience;
    while (std::chrono::steady_clock::now() < until) {
      if (shows(window.lastFrame())) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  // Compares only the start of the row, so blanks or further output after the text do not matter.
  bool rowShows(int row, const std::string& text) {
    return frameShows([&](const WindowFrame& frame) { return rowText(frame.grid, row).starts_with(text); });
  }

  void type(const char* text) {
    SDL_Event typed{};
    typed.type = SDL_TEXTINPUT;
    // The event starts zeroed and the copy stops one byte short of the field, so the text stays
    // terminated. Longer text would be cut off.
    std::strncpy(typed.text.text, text, sizeof typed.text.text - 1);
    SDL_PushEvent(&typed);
  }

  void pressEnter() {
    SDL_Event enter{};
    enter.type = SDL_KEYDOWN;
    // SDL reports Return as a key press and not as text input, so it cannot be sent through type.
    enter.key.keysym.sym = SDLK_RETURN;
    SDL_PushEvent(&enter);
  }

  std::future<ScreenPosition> runLater(std::string commandLine, ScreenPosition cursor) {
    // The line and the cursor are captured by value because the thread outlives this call. The
    // future from std::async waits in its destructor, so a test that ends early still lets the run
    // finish before runner and window are destroyed.
    return std::async(std::launch::async, [this, commandLine, cursor] { return runner.run(commandLine, cursor); });
  }

  // Declared first, so the video driver is set up before the window and outlives it; the runner,
  // which refers to the window, goes first.
  const testing::OffscreenVideo offscreen;
  SdlWindow window{{testing::consoleFont(), 9, false, {}, false, 0, 0, {}}};
  PtyCommandRunner runner{window, window};
};

CellGrid screenWithTitle() {
  CellGrid grid;
  const std::string title = "BEFORE";
  for (std::size_t i = 0; i < title.size(); ++i) grid.at(1, static_cast<int>(i) + 1) = {static_cast<std::uint8_t>(title[i]), 0x9E};
  return grid;
}

TEST_F(PtyCommandRunnerTest, ShowsTheCommandInPcColoursOverTheScreenAndGivesItTheKeys) {
  window.update(screenWithTitle(), 0, {{3, 1}, CursorShape::underline});
  auto result = runLater(
      "printf '\\033[31mRED\\033[0m \\033[1;34mBLUE\\033[0m \\033[38;2;250;250;80mSUN\\033[0m\\n'; "
      "printf 'NAME? '; read answer; echo \"GOT $answer\"",
      {3, 1});
  // Output arrives in order, so once the prompt is in row 4 the coloured line in row 3 is
  // complete.
  ASSERT_TRUE(rowShows(4, "NAME? "));
  const WindowFrame shown = window.lastFrame();
  EXPECT_EQ(rowText(shown.grid, 1, 1, 6), "BEFORE");
  EXPECT_EQ(shown.grid.at(1, 1).attribute, 0x9E) << "the console's screen, blinking yellow on blue";
  EXPECT_EQ(rowText(shown.grid, 3, 1, 14), "RED BLUE SUN  ");
  // Escape sequences number red 1 and blue 4, while PC attributes have them the other way round.
  // So code 31 gives 4, and code 34 with bold gives 1 + 8 = 9.
  EXPECT_EQ(shown.grid.at(3, 1).attribute, 0x04) << "red";
  EXPECT_EQ(shown.grid.at(3, 5).attribute, 0x09) << "bold blue is light blue";
  EXPECT_EQ(shown.grid.at(3, 10).attribute, 0x0E) << "a 24-bit yellow is the nearest PC colour";
  EXPECT_EQ(shown.grid.at(3, 4).attribute, 0x07) << "the default colours are white on black";
  // The prompt has six characters, so the cursor waits in column 7.
  EXPECT_EQ(shown.cursor, (CursorView{{4, 7}, CursorShape::underline}));

  type("abc");
  pressEnter();
  ASSERT_EQ(result.wait_for(commandPatience), std::future_status::ready);
  // The command began in row 3; the colour line, the answered prompt and the reply each end one
  // row, which leaves the cursor at the start of row 6.
  EXPECT_EQ(result.get(), (ScreenPosition{6, 1}));
  EXPECT_EQ(rowText(window.lastFrame().grid, 4, 1, 9), "NAME? abc");
  EXPECT_EQ(rowText(window.lastFrame().grid, 5, 1, 7), "GOT abc");
}

TEST_F(PtyCommandRunnerTest, StartsAtTheConsolesCursorAndEndsWhereTheCommandLeftIt) {
  window.update(CellGrid{}, 0, {});
  // No newline is printed, so the cursor stays just behind the X.
  EXPECT_EQ(runner.run("printf 'X'", {10, 20}), (ScreenPosition{10, 21}));
  EXPECT_EQ(window.lastFrame().grid.at(10, 20).character, 'X');
}

TEST_F(PtyCommandRunnerTest, EmptyLineStartsTheInterpreterInteractively) {
  // The interpreter inherits this prompt, which gives the test a known text to wait for.
  setenv("PS1", "READY> ", 1);
  window.update(CellGrid{}, 0, {});
  auto result = runLater("", {1, 1});
  ASSERT_TRUE(rowShows(1, "READY> "));
  type("exit");
  pressEnter();
  ASSERT_EQ(result.wait_for(commandPatience), std::future_status::ready);
  // Rethrows any exception from the run, which would otherwise go unnoticed.
  result.get();
  EXPECT_EQ(rowText(window.lastFrame().grid, 1, 1, 11), "READY> exit");
  unsetenv("PS1");
}

TEST_F(PtyCommandRunnerTest, InterpreterNamedByComspec) {
  const testing::TempDirectory directory;
  const auto interpreter = directory.path() / "interpreter";
  directory.write("interpreter", "#!/bin/sh\necho \"RAN WITH $1 $2\"\n");
  // A script needs execute permission to be started directly through its first line.
  std::filesystem::permissions(interpreter, std::filesystem::perms::owner_all);
  setenv("COMSPEC", interpreter.c_str(), 1);
  runner.run("TIVERN", {1, 1});
  // The interpreter receives -c and then the command line. The comparison covers the first 16
  // columns, so it ends within the word.
  EXPECT_EQ(rowText(window.lastFrame().grid, 1, 1, 16), "RAN WITH -c TIVE");
}

TEST_F(PtyCommandRunnerTest, InterpreterThatCannotStartIsAnIllegalFunctionCall) {
  const testing::TempDirectory directory;
  directory.write("not-a-program", "just text");
  // Three ways to fail: a path that does not exist, a directory, and a plain text file.
  for (const std::string& interpreter :
       {std::string("/no/such/interpreter"), directory.path().string(), (directory.path() / "not-a-program").string()}) {
    setenv("COMSPEC", interpreter.c_str(), 1);
    try {
      runner.run("TIVERN", {1, 1});
      ADD_FAILURE() << interpreter << " started";
    } catch (const ConsoleFailure& failure) {
      EXPECT_EQ(failure.kind(), ConsoleFailure::Kind::illegalFunctionCall) << interpreter;
    }
  }
}

// Signal 0 is not delivered; kill only reports whether the process exists. An ended process that
// nobody has waited for still counts as existing, so this also requires that it was reaped.
bool processGone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

class PtyCommandRunnerClosing : public PtyCommandRunnerTest, public ::testing::WithParamInterface<const char*> {};

// The command writes its process number, then waits; a command that ignores the hang-up is killed.
TEST_P(PtyCommandRunnerClosing, WindowClosedMeanwhileEndsTheCommandAndTheRun) {
  const testing::TempDirectory directory;
  const std::string pidFile = (directory.path() / "pid").string();
  // The process number is written before WAITING is printed, so the file is complete once that
  // text shows. The sleep is longer than commandPatience, so the run cannot pass by ending on its
  // own, and the last echo keeps the shell itself waiting for the sleep.
  auto result = runLater(std::string(GetParam()) + " echo $$ > " + pidFile + "; echo WAITING; sleep 60; echo", {1, 1});
  ASSERT_TRUE(rowShows(1, "WAITING"));
  const pid_t command = std::stoi(directory.read("pid"));
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  ASSERT_EQ(result.wait_for(commandPatience), std::future_status::ready);
  // Closing the window ends the whole program, so run reports it as ProgramEnded instead of
  // returning a cursor position.
  EXPECT_THROW(result.get(), ProgramEnded);
  EXPECT_TRUE(processGone(command));
}

// The second prefix makes the shell ignore the hang-up signal. The names come from the index
// because an empty string or shell text is no valid test name.
INSTANTIATE_TEST_SUITE_P(Commands, PtyCommandRunnerClosing, ::testing::Values("", "trap '' HUP;"),
                         [](const auto& info) { return info.index == 0 ? std::string("HangsUp") : std::string("IsKilled"); });

}  // namespace
}  // namespace orx
