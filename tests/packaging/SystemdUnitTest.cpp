// The kiosk's systemd units: systemd's own check passes them, and they run orxterm in a loop as a
// notify service with a watchdog, in the terminal of tty1 or in the window on the console.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "Commands.hpp"
#include "support/process/ProgramOnPath.hpp"
#include "support/TempDirectory.hpp"

namespace orx {
namespace {

using ::testing::HasSubstr;
using testing::runToEnd;

std::string unitText(const std::string& name) {
  std::ifstream in(testing::sourceDirectory() / "share/systemd" / name);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Unit {
  const char* name;
  const char* display;
};

void PrintTo(const Unit& unit, std::ostream* out) { *out << unit.name; }

class SystemdUnit : public ::testing::TestWithParam<Unit> {};

TEST_P(SystemdUnit, IsANotifyServiceWithAWatchdogThatLoopsOnTty1) {
  const std::string unit = unitText(GetParam().name);
  for (const char* line : {"\nType=notify\n", "\nNotifyAccess=main\n", "\nWatchdogSec=30s\n", "\nRestart=always\n",
                           "\nTTYPath=/dev/tty1\n", "\nConflicts=getty@tty1.service\n",
                           "\nWantedBy=multi-user.target\n"}) {
    EXPECT_THAT(unit, HasSubstr(line));
  }
  EXPECT_THAT(unit, HasSubstr("\nExecStart=orxterm --loop --display " + std::string(GetParam().display) + " "));
}

// systemd-analyze checks every setting; the program named must be there, so the check is made on a
// copy that names the program built here.
TEST_P(SystemdUnit, SystemdFindsNoFault) {
  if (!testing::programOnPath("systemd-analyze")) GTEST_SKIP() << "systemd-analyze is not installed";
  const testing::TempDirectory folder;
  std::string unit = unitText(GetParam().name);
  const std::string command = "ExecStart=orxterm ";
  unit.replace(unit.find(command), command.size(), "ExecStart=" + std::string(ORXTERM_BINARY) + " ");
  folder.write(GetParam().name, unit);
  const testing::RunResult check =
      runToEnd({"systemd-analyze", "verify", "--man=no", (folder.path() / GetParam().name).string()});
  EXPECT_EQ(check.exitStatus, 0) << check.output;
  EXPECT_EQ(check.output, "");
}

INSTANTIATE_TEST_SUITE_P(Kiosk, SystemdUnit,
                         ::testing::Values(Unit{"orxterm-kiosk.service", "terminal"},
                                           Unit{"orxterm-kiosk-window.service", "window"}),
                         [](const auto& info) { return std::string(info.param.display); });

TEST(SystemdUnitWindow, OpensOnTheConsoleWithTheGroupsOfTheDevices) {
  const std::string unit = unitText("orxterm-kiosk-window.service");
  EXPECT_THAT(unit, HasSubstr("\nEnvironment=SDL_VIDEODRIVER=kmsdrm\n"));
  EXPECT_THAT(unit, HasSubstr("\nSupplementaryGroups=video input\n"));
}

}  // namespace
}  // namespace orx
