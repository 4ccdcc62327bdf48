// The desktop entry as a desktop reads it: valid for desktop-file-validate, and its command, started
// in a home without a data folder, makes one of the user's own from the demo and opens the window
// there.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Commands.hpp"
#include "support/TempDirectory.hpp"

namespace orx {
namespace {

using testing::runToEnd;
using testing::sourceDirectory;

const std::filesystem::path desktopEntry = sourceDirectory() / "share" / "applications" / "orxterm.desktop";

std::string execValue() {
  std::ifstream in(desktopEntry);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("Exec=")) return line.substr(5);
  }
  return {};
}

// The program and arguments of an Exec value: the string escapes (\\ \s \n \t \r) first, then the
// split at spaces, where a double-quoted argument takes \" \` \$ \\ as the character.
std::vector<std::string> commandOf(const std::string& value) {
  std::string unescaped;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\' || i + 1 == value.size()) {
      unescaped += value[i];
      continue;
    }
    const char next = value[++i];
    unescaped += next == 's' ? ' ' : next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : next;
  }
  std::vector<std::string> arguments;
  std::string argument;
  bool quoted = false;
  bool inArgument = false;
  for (std::size_t i = 0; i < unescaped.size(); ++i) {
    const char c = unescaped[i];
    if (quoted) {
      if (c == '\\' && i + 1 < unescaped.size()) {
        argument += unescaped[++i];
      } else if (c == '"') {
        quoted = false;
      } else {
        argument += c;
      }
    } else if (c == '"') {
      quoted = inArgument = true;
    } else if (c == ' ') {
      if (inArgument) arguments.push_back(std::exchange(argument, {}));
      inArgument = false;
    } else {
      argument += c;
      inArgument = true;
    }
  }
  if (inArgument) arguments.push_back(argument);
  return arguments;
}

TEST(DesktopEntry, IsValidForTheDesktop) {
  const testing::RunResult checked = runToEnd({"desktop-file-validate", desktopEntry.string()});
  EXPECT_EQ(checked.exitStatus, 0) << checked.output;
  EXPECT_EQ(checked.output, "");
}

TEST(DesktopEntry, StartsInADataFolderOfTheUsersOwnMadeFromTheDemoOnTheFirstStart) {
  const testing::TempDirectory home;
  const std::vector<std::string> command = commandOf(execValue());
  ASSERT_FALSE(command.empty());
  // A home without a desktop: the window cannot open, which ends the run after the folder is made.
  const testing::ChildSetup desktopStart{
      .arguments = command,
      .variables = {"HOME=" + home.path().string(),
                    "PATH=" + std::filesystem::path(ORXTERM_BINARY).parent_path().string() + ":/usr/bin:/bin"},
      .emptyEnvironment = true,
      .folder = home.path()};
  const std::filesystem::path folder = home.path() / ".local" / "share" / "orxterm";
  for (int start = 1; start <= 2; ++start) {
    SCOPED_TRACE(start);
    const testing::RunResult started = runToEnd(desktopStart);
    EXPECT_EQ(started.exitStatus, 2) << started.output;
    EXPECT_NE(started.output.find("cannot open the window"), std::string::npos) << started.output;
    EXPECT_EQ(started.output.find("nothing was written"), std::string::npos) << "the second start takes the folder as it is";
    EXPECT_TRUE(std::filesystem::exists(folder / "USR.SCR"));
    EXPECT_TRUE(std::filesystem::exists(folder / "MERCER.DAT"));
  }
}

}  // namespace
}  // namespace orx
