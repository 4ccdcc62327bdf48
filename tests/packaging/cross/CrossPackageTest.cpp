// The packages of the other architectures (arm64, armhf), cross-built by the fixtures
// packaging.cross_package_ARCH as `make deb ARCH=...` builds them: their control fields and files,
// programs made for that architecture, and under qemu-user, with the architecture's libraries that
// multiarch installed, a first run as a user would make it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>

#include "BuildInfo.hpp"
#include "Commands.hpp"
#include "PtySession.hpp"
#include "support/process/ProgramOnPath.hpp"
#include "support/TempDirectory.hpp"

namespace orx {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using testing::runToEnd;

struct Architecture {
  const char* debianName;
  const char* fileSays;  // what file(1) says of its programs
  const char* qemu;
};

void PrintTo(const Architecture& architecture, std::ostream* out) { *out << architecture.debianName; }

class CrossPackage : public ::testing::TestWithParam<Architecture> {
 protected:
  void SetUp() override {
    const fs::path build = fs::path(ORX_CROSS_PACKAGES_DIR) / ("cross-" + std::string(GetParam().debianName));
    if (std::ifstream skipped(build / "skipped.txt"); skipped) {
      const std::string reason((std::istreambuf_iterator<char>(skipped)), std::istreambuf_iterator<char>());
      std::cout << "skipped: " << reason << "\n";
      GTEST_SKIP() << reason;
    }
    package_ = build / ("orxterm_" + std::string(programVersion) + "_" + GetParam().debianName + ".deb");
    ASSERT_TRUE(fs::exists(package_)) << package_ << " is missing: the fixture packaging.cross_package_"
                                      << GetParam().debianName << " makes it";
    const testing::RunResult unpacked = runToEnd({"dpkg-deb", "-x", package_.string(), tree_.path().string()});
    ASSERT_EQ(unpacked.exitStatus, 0) << unpacked.output;
  }

  std::string program(const char* name) const { return (tree_.path() / "usr/bin" / name).string(); }
  // The unpacked program run under qemu-user with `arguments`, to its end.
  testing::RunResult runEmulated(const char* name, std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), {GetParam().qemu, program(name)});
    return runToEnd(std::move(arguments));
  }

  fs::path package_;
  testing::TempDirectory tree_;
};

TEST_P(CrossPackage, NamesItsArchitectureAndHoldsProgramsForIt) {
  const testing::RunResult control = runToEnd({"dpkg-deb", "--field", package_.string()});
  // The fields one a line, each after a line end.
  const std::string fields = "\n" + control.output;
  ASSERT_EQ(control.exitStatus, 0) << control.output;
  EXPECT_THAT(fields, HasSubstr("\nArchitecture: " + std::string(GetParam().debianName) + "\n"));
  EXPECT_THAT(fields, HasSubstr("\nSection: misc\n"));
  // Depends comes from the architecture's own libraries (dpkg-shlibdeps on the arm programs).
  EXPECT_THAT(fields, ::testing::ContainsRegex("\nDepends: [^\n]*libc6 \\(>= [^\n]*libsdl2-2.0-0"));

  const testing::RunResult listing = runToEnd({"dpkg-deb", "--contents", package_.string()});
  EXPECT_THAT(listing.output, HasSubstr(" ./usr/bin/orxterm\n"));
  EXPECT_THAT(listing.output, HasSubstr(" ./usr/share/orxterm/demo/USR.SCR\n"));
  EXPECT_THAT(listing.output, ::testing::Not(HasSubstr("/usr/games/")));

  for (const char* name : {"orxterm", "orxscr", "orxrec"}) {
    const testing::RunResult kind = runToEnd({"file", "-b", program(name)});
    EXPECT_THAT(kind.output, HasSubstr(GetParam().fileSays)) << name;
  }
}

TEST_P(CrossPackage, RunsUnderQemuToTheWarningScreen) {
  const auto qemu = testing::programOnPath(GetParam().qemu);
  ASSERT_TRUE(qemu) << GetParam().qemu << " is not on PATH";
  const testing::RunResult version = runEmulated("orxterm", {"--version"});
  EXPECT_EQ(version.exitStatus, 0);
  EXPECT_EQ(version.output, "orxterm " + std::string(programVersion) + "\n");
  EXPECT_EQ(runEmulated("orxscr", {"--help"}).exitStatus, 0);
  EXPECT_EQ(runEmulated("orxrec", {"--version"}).output, "orxrec " + std::string(programVersion) + "\n");

  // --init finds the demo data beside the program, as it would in /usr/bin.
  const fs::path data = tree_.path() / "data";
  const testing::RunResult init = runEmulated("orxterm", {"--init", data.string()});
  ASSERT_EQ(init.exitStatus, 0) << init.output;

  testing::PtySession session({qemu->string(), {program("orxterm"), "--fast"}, data, {}});
  EXPECT_TRUE(session.waitForText("ENTER YOUR ACCESS CODE:", 60s)) << session.screenText();
  session.write("\x03");
  EXPECT_TRUE(session.waitForText("Hit any key to return to system", 30s)) << session.screenText();
  // Keys during the short pause after the message are dropped: one key every half second.
  std::optional<int> status;
  for (int key = 0; key < 60 && !status; ++key) {
    session.write("x");
    status = session.waitForExit(500ms);
  }
  EXPECT_EQ(status, 0);
}

INSTANTIATE_TEST_SUITE_P(Arm, CrossPackage,
                         ::testing::Values(Architecture{"arm64", "ARM aarch64", "qemu-aarch64-static"},
                                           Architecture{"armhf", "ARM, EABI5", "qemu-arm-static"}),
                         [](const auto& info) { return std::string(info.param.debianName); });

}  // namespace
}  // namespace orx
