// The installed tree and the Debian package, from the Release build that the packaging fixture
// makes (BuildReleasePackage.cmake): every file in its place with its permissions, a package that
// lintian passes, programs that run from an unpacked package, and an uninstall that takes all back.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <regex>
#include <set>
#include <string>

#include "BuildInfo.hpp"
#include "Commands.hpp"
#include "support/TempDirectory.hpp"

namespace orx {
namespace {

namespace fs = std::filesystem;
using Files = std::set<std::pair<std::string, unsigned>>;
using testing::runToEnd;
using testing::sourceDirectory;

// An installed file is compared as a pair of path and permission bits. Programs carry 0755 and the
// rest 0644, and the package listing uses 0 for a mode that is neither.
constexpr unsigned program = 0755;
constexpr unsigned data = 0644;

// The build folder comes from the build system as a macro. The package file is looked for in it
// and the install test installs from it, so both check the same build.
const fs::path releaseBuild = ORX_PACKAGE_BUILD_DIR;

// What an install puts under its prefix, the programs in `programFolder`.
Files installedFiles(const std::string& programFolder) {
  // Both users of this set compare it whole, so a missing file, an extra one and a wrong mode each
  // make the test fail. A file newly installed has to be entered here, or in the loop below if it
  // is a demo record.
  Files files{{programFolder + "/orxterm", program},
              {programFolder + "/orxscr", program},
              {programFolder + "/orxrec", program},
              {"share/man/man1/orxterm.1.gz", data},
              {"share/man/man1/orxscr.1.gz", data},
              {"share/man/man1/orxrec.1.gz", data},
              {"share/bash-completion/completions/orxterm", data},
              {"share/bash-completion/completions/orxscr", data},
              {"share/bash-completion/completions/orxrec", data},
              {"share/zsh/site-functions/_orxterm", data},
              {"share/zsh/site-functions/_orxscr", data},
              {"share/zsh/site-functions/_orxrec", data},
              {"share/applications/orxterm.desktop", data},
              {"share/icons/hicolor/scalable/apps/orxterm.svg", data},
              {"lib/systemd/system/orxterm-kiosk.service", data},
              {"lib/systemd/system/orxterm-kiosk-window.service", data},
              {"share/doc/orxterm/copyright", data},
              {"share/doc/orxterm/changelog.gz", data},
              {"share/orxterm/demo/USR.SCR", data},
              {"share/orxterm/demo/title.ans", data},
              {"share/orxterm/demo/TIVERN", program}};
  // The demo records are taken from the source tree, so adding one there makes it expected here.
  // Other names in that folder are passed over, which is why USR.SCR, title.ans and TIVERN are in
  // the list above.
  for (const auto& entry : fs::directory_iterator(sourceDirectory() / "demo")) {
    const std::string extension = entry.path().extension().string();
    if (extension == ".DAT" || extension == ".HST" || extension == ".INV") {
      files.emplace("share/orxterm/demo/" + entry.path().filename().string(), data);
    }
  }
  return files;
}

fs::path debianPackage() {
  // dpkg ends its answer with a line end that must not get into the file name: for "amd64\n" the
  // search gives 5 and the first five characters are kept.
  const std::string architecture = runToEnd({"dpkg", "--print-architecture"}).output;
  return releaseBuild / ("orxterm_" + std::string(programVersion) + "_" +
                         architecture.substr(0, architecture.find('\n')) + ".deb");
}

class DebianPackage : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so a missing package is reported
  // once by name and not as a string of failing commands.
  void SetUp() override {
    ASSERT_TRUE(fs::exists(package)) << package << " is missing: the ctest fixture packaging.release_package makes it";
  }
  // Set when the fixture object is built, hence ready before SetUp. Googletest makes a new object
  // for each test, so dpkg is asked again each time.
  const fs::path package = debianPackage();
};

TEST_F(DebianPackage, HoldsEveryFileWithItsPermissionsOwnedByRoot) {
  const testing::RunResult listing = runToEnd({"dpkg-deb", "--contents", package.string()});
  ASSERT_EQ(listing.exitStatus, 0) << listing.output;
  Files files;
  // The groups are the type, the nine mode letters, owner/group and the path without its "./".
  // Only plain files and folders match: a symbolic link starts with "l", so it would not be
  // collected.
  const std::regex entry(R"(([-d])([-rwxsStT]{9}) (\S+) +\d+ \S+ \S+ \./(\S*))");
  for (auto it = std::sregex_iterator(listing.output.begin(), listing.output.end(), entry);
       it != std::sregex_iterator(); ++it) {
    const std::smatch& line = *it;
    // Checked ahead of the folder branch, so that folders too must belong to root.
    EXPECT_EQ(line[3], "root/root") << line[0];
    if (line[1] == "d") {
      EXPECT_EQ(line[2], "rwxr-xr-x") << line[0];
      continue;
    }
    // A mode such as rwsr-xr-x becomes 0, which no expected entry has, so the comparison of the
    // sets fails on it.
    files.emplace(line[4], line[2] == "rwxr-xr-x" ? program : line[2] == "rw-r--r--" ? data : 0);
  }
  Files expected;
  // The list is relative to a prefix, and the package's prefix is usr: bin/orxterm becomes
  // usr/bin/orxterm.
  for (const auto& [path, mode] : installedFiles("bin")) expected.emplace("usr/" + path, mode);
  EXPECT_EQ(files, expected) << listing.output;
}

TEST_F(DebianPackage, ControlNamesTheSectionTheLibrariesAndTheFont) {
  const testing::RunResult control = runToEnd({"dpkg-deb", "--field", package.string()});
  ASSERT_EQ(control.exitStatus, 0) << control.output;
  // The line end in front ties the name to the start of a line. It also means that a field looked
  // for this way cannot be the first one printed.
  EXPECT_THAT(control.output, ::testing::HasSubstr("\nSection: misc\n"));
  EXPECT_THAT(control.output, ::testing::HasSubstr("\nRecommends: console-data\n"));
  EXPECT_THAT(control.output, ::testing::HasSubstr("\nMaintainer: orxterm developers <orxterm@example.org>\n"));
  // [^\n]* keeps the match inside the Depends line, and the version bound after libc6 has to be
  // there too.
  EXPECT_THAT(control.output, ::testing::ContainsRegex("\nDepends: [^\n]*libc6 \\(>= "));
  // The description needs a summary and at least one further line, which a control file indents by
  // a space.
  EXPECT_THAT(control.output, ::testing::ContainsRegex("\nDescription: [^\n]+\n [^\n]+\n"));
}

TEST_F(DebianPackage, LintianFindsNoError) {
  // A display limit of 0 lifts the cap on repeated tags. The verdict is taken from the text and
  // not from the exit status: only a line starting with "E: " fails the test, while warnings just
  // reach the log.
  const testing::RunResult lint =
      runToEnd({"lintian", "--tag-display-limit", "0", "--info", package.string()});
  EXPECT_THAT(lint.output, ::testing::Not(::testing::ContainsRegex("(^|\n)E: "))) << lint.output;
  std::cout << lint.output;
}

TEST_F(DebianPackage, UnpackedProgramsRunAndInitMakesADataFolder) {
  const testing::TempDirectory tree;
  const testing::RunResult unpacked =
      runToEnd({"dpkg-deb", "-x", package.string(), tree.path().string()});
  ASSERT_EQ(unpacked.exitStatus, 0) << unpacked.output;
  const std::string orxterm = (tree.path() / "usr/bin/orxterm").string();

  const testing::RunResult version = runToEnd({orxterm, "--version"});
  EXPECT_EQ(version.exitStatus, 0);
  EXPECT_EQ(version.output, "orxterm " + std::string(programVersion) + "\n");
  EXPECT_EQ(runToEnd({(tree.path() / "usr/bin/orxscr").string(), "--help"}).exitStatus, 0);
  EXPECT_EQ(runToEnd({(tree.path() / "usr/bin/orxrec").string(), "--version"}).output,
            "orxrec " + std::string(programVersion) + "\n");

  // Unpacking makes no such folder, so --init has to create it. One screen and one record are then
  // compared with the unpacked demo files they should be copies of.
  const fs::path folder = tree.path() / "data";
  const testing::RunResult init = runToEnd({orxterm, "--init", folder.string()});
  EXPECT_EQ(init.exitStatus, 0) << init.output;
  EXPECT_THAT(init.output, ::testing::HasSubstr("cd " + folder.string() + " && orxterm"));
  EXPECT_EQ(tree.read("data/USR.SCR"), tree.read("usr/share/orxterm/demo/USR.SCR"));
  EXPECT_EQ(tree.read("data/MERCER.DAT"), tree.read("usr/share/orxterm/demo/MERCER.DAT"));
}

TEST(InstallTree, InstallPutsEveryFileInPlaceAndUninstallTakesThemAllBack) {
  const testing::TempDirectory destination;
  // CMake puts DESTDIR in front of the prefix, so the files land in opt/orx under the temporary
  // folder and the real /opt stays untouched. The uninstall needs the same variable to find them
  // again.
  const std::vector<std::string> withDestination = {"DESTDIR=" + destination.path().string()};
  const testing::RunResult install = runToEnd(
      {.arguments = {"cmake", "--install", releaseBuild.string(), "--prefix", "/opt/orx"}, .variables = withDestination});
  ASSERT_EQ(install.exitStatus, 0) << install.output;
  Files expected;
  for (const auto& [path, mode] : installedFiles("bin")) expected.emplace("opt/orx/" + path, mode);
  EXPECT_EQ(testing::filesUnder(destination.path()), expected);

  const testing::RunResult uninstall = runToEnd(
      {.arguments = {"cmake", "--build", releaseBuild.string(), "--target", "uninstall"}, .variables = withDestination});
  ASSERT_EQ(uninstall.exitStatus, 0) << uninstall.output;
  EXPECT_EQ(testing::filesUnder(destination.path()), Files{});
  // The comparison above speaks of files only, so an empty folder left behind would pass it. This
  // asks for the program's own data folder to be gone as well.
  EXPECT_FALSE(fs::exists(destination.path() / "opt/orx/share/orxterm"));
}

}  // namespace
}  // namespace orx
