// The window under a real X server (Xvfb): typed with xdotool, photographed with xwd, and compared with
// the rasteriser's picture of the screen the console shows on fakes after the same keys. The server
// has no window manager, which SDL's full screen needs, so Alt+Enter is left to the offscreen tests.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "WindowTestSupport.hpp"
#include "program/WindowScript.hpp"
#include "support/Fakes.hpp"
#include "support/TempDirectory.hpp"

extern char** environ;

namespace orx {
namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

constexpr auto patience = 15s;

bool onPath(const std::string& tool) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path != nullptr ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    if (access((std::filesystem::path(folder) / tool).c_str(), X_OK) == 0) return true;
  }
  return false;
}

// A process the test started; the end of the test ends it (SIGTERM) if it still runs.
class ChildProcess {
 public:
  // Standard output goes to `output` (or nowhere), standard error with it.
  ChildProcess(std::vector<std::string> arguments, const std::vector<std::string>& addedEnvironment,
               const std::filesystem::path& output = "/dev/null") {
    std::vector<std::string> environment(addedEnvironment);
    for (char** variable = environ; *variable != nullptr; ++variable) environment.emplace_back(*variable);
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&files, STDOUT_FILENO, STDERR_FILENO);
    if (posix_spawnp(&pid_, argv[0], &files, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&files);
  }
  ~ChildProcess() {
    if (pid_ > 0 && !exitStatusWithin(0ms)) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }

  // The exit status once it has ended within the time; none while it runs.
  std::optional<int> exitStatusWithin(std::chrono::milliseconds time) {
    if (status_) return status_;
    const auto until = SteadyClock::now() + time;
    do {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return status_;
      }
      if (time > 0ms) std::this_thread::sleep_for(10ms);
    } while (SteadyClock::now() < until);
    return std::nullopt;
  }

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// Runs a tool to its end; its standard output, none when it failed.
std::optional<std::string> toolOutput(std::vector<std::string> arguments, const std::vector<std::string>& environment) {
  const testing::TempDirectory directory;
  ChildProcess tool(std::move(arguments), environment, directory.path() / "output");
  if (!tool.started() || tool.exitStatusWithin(patience) != 0) return std::nullopt;
  return directory.read("output");
}

// An X server of the test's own on a display number nobody uses.
class VirtualXServer {
 public:
  VirtualXServer() {
    for (int number = 90; number < 250 && !server_; ++number) {
      const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
      const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
      if (std::filesystem::exists(socket) || std::filesystem::exists(lock)) continue;
      const std::string display = ":" + std::to_string(number);
      auto server = std::make_unique<ChildProcess>(
          std::vector<std::string>{"Xvfb", display, "-screen", "0", "1024x768x24", "-nolisten", "tcp"},
          std::vector<std::string>{});
      const auto until = SteadyClock::now() + patience;
      // Another server that took the number meanwhile makes this one end at once.
      while (!std::filesystem::exists(socket) && !server->exitStatusWithin(20ms) && SteadyClock::now() < until) {
      }
      if (std::filesystem::exists(socket) && !server->exitStatusWithin(0ms)) {
        server_ = std::move(server);
        display_ = display;
      }
    }
  }

  bool running() const { return server_ != nullptr; }
  std::string displayVariable() const { return "DISPLAY=" + display_; }

 private:
  std::unique_ptr<ChildProcess> server_;
  std::string display_;
};

// The pixels of an XWD file (ZPixmap of 24 or 32 bits a pixel), as 0x00RRGGBB.
Picture parseXwd(const std::string& bytes) {
  const auto field = [&bytes](int index) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes.at(static_cast<std::size_t>(index * 4 + i)));
    return value;
  };
  const std::uint32_t headerSize = field(0);
  const int width = static_cast<int>(field(4));
  const int height = static_cast<int>(field(5));
  const bool mostSignificantFirst = field(7) == 1;
  const std::uint32_t bitsPerPixel = field(11);
  const std::uint32_t bytesPerLine = field(12);
  const std::uint32_t masks[] = {field(14), field(15), field(16)};
  const std::uint32_t colours = field(19);
  if (bitsPerPixel != 24 && bitsPerPixel != 32) {
    throw std::runtime_error("xwd: " + std::to_string(bitsPerPixel) + " bits a pixel");
  }
  const int bytesPerPixel = static_cast<int>(bitsPerPixel / 8);
  const std::size_t pixelsStart = headerSize + colours * 12;
  Picture picture{std::vector<std::uint32_t>(static_cast<std::size_t>(width * height)), width, height};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::size_t at =
          pixelsStart + static_cast<std::size_t>(y) * bytesPerLine + static_cast<std::size_t>(x * bytesPerPixel);
      std::uint32_t value = 0;
      for (int i = 0; i < bytesPerPixel; ++i) {
        const auto byte = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes.at(at + static_cast<std::size_t>(i))));
        value |= mostSignificantFirst ? byte << (8 * (bytesPerPixel - 1 - i)) : byte << (8 * i);
      }
      std::uint32_t rgb = 0;
      for (const std::uint32_t mask : masks) {
        const int shift = __builtin_ctz(mask);
        rgb = (rgb << 8) | ((value & mask) >> shift);
      }
      picture.pixels[static_cast<std::size_t>(y * width + x)] = rgb;
    }
  }
  return picture;
}

Picture cropped(const Picture& picture, int left, int top, int width, int height) {
  Picture part{std::vector<std::uint32_t>(static_cast<std::size_t>(width * height)), width, height};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      part.pixels[static_cast<std::size_t>(y * width + x)] =
          picture.pixels[static_cast<std::size_t>((top + y) * picture.width + left + x)];
    }
  }
  return part;
}

// The screen of the window script after these keys, as the console shows it on fakes.
WindowFrame scriptFrameAfter(const std::string& typedLine) {
  testing::ConsoleRig rig;
  rig.keys.line(typedLine);
  try {
    testing::runWindowScript(rig.console);
  } catch (const testing::ScriptedKeys::ScriptExhausted&) {
  }
  return {rig.display.lastGrid, rig.display.lastBorder, rig.display.lastCursor};
}

class XServerEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool", "xwd"}) {
      if (!onPath(tool)) GTEST_SKIP() << tool << " is not installed";
    }
    server_.emplace();
    ASSERT_TRUE(server_->running()) << "no X server could be started";
  }

  std::optional<std::string> tool(std::vector<std::string> arguments) {
    return toolOutput(std::move(arguments), {server_->displayVariable()});
  }

  // The window's place on the screen: X, Y, WIDTH and HEIGHT.
  std::vector<int> geometryOf(const std::string& windowId) {
    const auto shell = tool({"xdotool", "getwindowgeometry", "--shell", windowId});
    std::vector<int> geometry;
    if (!shell) return geometry;
    std::stringstream lines(*shell);
    for (std::string line; std::getline(lines, line);) {
      for (const char* name : {"X=", "Y=", "WIDTH=", "HEIGHT="}) {
        if (line.starts_with(name)) geometry.push_back(std::stoi(line.substr(std::strlen(name))));
      }
    }
    return geometry;
  }

  // Photographs the screen until the window shows the frame in one of its cursor's phases, or the
  // time is up; the last difference found.
  std::string differenceUntilShown(const std::string& windowId, const WindowFrame& frame) {
    std::string difference = "no picture taken";
    const auto until = SteadyClock::now() + patience;
    while (SteadyClock::now() < until) {
      const std::vector<int> geometry = geometryOf(windowId);
      const auto screen = tool({"xwd", "-root", "-silent"});
      if (geometry.size() == 4 && screen) {
        const Picture window = cropped(parseXwd(*screen), geometry[0], geometry[1], geometry[2], geometry[3]);
        for (const bool cursorShown : {true, false}) {
          difference = testing::differenceFromFrame(window, frame, 9, {true, cursorShown});
          if (difference.empty()) return difference;
        }
      }
      std::this_thread::sleep_for(100ms);
    }
    return difference;
  }

  std::optional<VirtualXServer> server_;
};

TEST_F(XServerEndToEnd, TypedKeysReachTheConsoleAndTheWindowShowsItsScreen) {
  const testing::TempDirectory directory;
  // The GL drivers leave memory behind when they are unloaded; the leak check is the offscreen tests'.
  ChildProcess program({WINDOW_TEST_PROGRAM}, {server_->displayVariable(), "ASAN_OPTIONS=detect_leaks=0"},
                       directory.path() / "program.log");
  ASSERT_TRUE(program.started());
  const auto found = tool({"timeout", "10", "xdotool", "search", "--sync", "--onlyvisible", "--name", "orxterm"});
  ASSERT_TRUE(found.has_value()) << directory.read("program.log");
  const std::string windowId = found->substr(0, found->find('\n'));
  ASSERT_TRUE(tool({"xdotool", "windowfocus", "--sync", windowId}));

  ASSERT_TRUE(tool({"xdotool", "type", "--delay", "30", "mercer"}));
  ASSERT_TRUE(tool({"xdotool", "key", "Return"}));
  const WindowFrame answered = scriptFrameAfter("mercer");
  ASSERT_EQ(testing::rowText(answered.grid, 3, 1, 12), "HELLO mercer");
  const std::vector<int> windowed = geometryOf(windowId);
  EXPECT_EQ(windowed.size() == 4 ? windowed[2] * 10000 + windowed[3] : 0, 720 * 10000 + 540);
  EXPECT_EQ(differenceUntilShown(windowId, answered), "");

  ASSERT_TRUE(tool({"xdotool", "key", "Return"}));
  EXPECT_EQ(program.exitStatusWithin(patience), 0) << directory.read("program.log");
}

}  // namespace
}  // namespace orx
