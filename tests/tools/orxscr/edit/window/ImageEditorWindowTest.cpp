// The picture editor in the window, drawn off screen: keys of the window's own kind type, save and
// quit, and closing the window ends the editor.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include "EditCommand.hpp"
#include "console/window/sdl/WindowTestSupport.hpp"
#include "console/ConsoleFailure.hpp"
#include "console/ScreenImage.hpp"
#include "support/TempDirectory.hpp"

namespace orx {
namespace {

using namespace std::chrono_literals;

using testing::keyDown;
using testing::textInput;

class ImageEditorWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(defaultFontFile())) GTEST_SKIP() << defaultFontFile() << " is missing";
    window.emplace(SdlWindow::Options{testing::consoleFont(), 9, false, {}, false, 0, 0, {}, nullptr});
  }
  void push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }
  // The editor on the window, on a thread of its own, as orxscr edit runs it.
  std::future<void> startEditor(ImageEditor& editor, const std::filesystem::path& file) {
    return std::async(std::launch::async, [this, &editor, file] { editImage(editor, *window, *window, file); });
  }

  const testing::OffscreenVideo offscreen;
  testing::TempDirectory directory;
  std::optional<SdlWindow> window;
};

TEST_F(ImageEditorWindow, TypesSavesAndQuits) {
  ImageEditor editor(CellGrid{}, "USR.SCR");
  auto running = startEditor(editor, directory.path() / "USR.SCR");
  push(textInput("\xC3\xA9t\xC3\xA9"));  // UTF-8 typed, code page 437 in the cells
  push(keyDown(SDLK_F2));
  CellGrid expected;
  expected.at(1, 1) = {0x82, 0x07};
  expected.at(1, 2) = {'t', 0x07};
  expected.at(1, 3) = {0x82, 0x07};
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!directory.exists("USR.SCR") && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(directory.exists("USR.SCR"));
  EXPECT_EQ(directory.read("USR.SCR"), screenImageFileBytes(expected));
  push(keyDown(SDLK_F10));
  ASSERT_EQ(running.wait_for(10s), std::future_status::ready);
  running.get();
  EXPECT_EQ(window->lastFrame().grid, CellGrid{}) << "the window is left blank at the end";
}

TEST_F(ImageEditorWindow, ClosingTheWindowEndsTheEditor) {
  ImageEditor editor(CellGrid{}, "USR.SCR");
  auto running = startEditor(editor, directory.path() / "USR.SCR");
  push(textInput("x"));
  SDL_Event close{};
  close.type = SDL_QUIT;
  push(close);
  ASSERT_EQ(running.wait_for(10s), std::future_status::ready);
  EXPECT_THROW(running.get(), ProgramEnded);
  EXPECT_FALSE(directory.exists("USR.SCR"));
}

}  // namespace
}  // namespace orx
