/*
 * Checks the copying of the demo data into a new data folder and the advice that is given when a
 * folder has no title picture. Each parameterised case prepares a target, records its contents,
 * runs the copy and then compares exit status, both output streams and the folder. A refused copy
 * must leave the folder exactly as it was, while a successful one must add the five data files and
 * print the command that starts the program there. Two smaller tests cover shell quoting and the
 * advice.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "flow/DataFolder.hpp"
#include "support/TempDirectory.hpp"

namespace orx {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// What the target holds before --init.
enum class TargetBefore { missing, empty, otherFile, takenName, danglingLink, plainFile };

struct InitCase {
  const char* name;
  TargetBefore before;
  bool demoPresent;
  int exitStatus;
  const char* complaint;  // a part of the message on the error stream; "" when there is none
};

class InitDataFolder : public ::testing::TestWithParam<InitCase> {
 protected:
  void SetUp() override {
    demo.write("USR.SCR", "title picture");
    demo.write("MERCER.DAT", "statistics");
    demo.write("MERCER.HST", "history");
    demo.write("MERCER.INV", "investigation");
    demo.write("ALARM.DAT", "alarm");
    // This file and TIVERN lie in the demo folder but are missing from the list expected after the
    // copy, so copying the whole folder would fail the test.
    demo.write("title.ans", "art source");
    demo.write("TIVERN", "#!/bin/sh\n");
  }

  // The names in the folder with their contents, to compare before and after.
  static std::vector<std::string> contentsOf(const fs::path& folder) {
    std::vector<std::string> entries;
    // A missing folder gives the same empty list as an empty one; a plain file in its place gives
    // a marker, as it cannot be iterated.
    if (!fs::exists(folder)) return entries;
    if (!fs::is_directory(folder)) return {"(a plain file)"};
    for (const auto& entry : fs::directory_iterator(folder)) {
      std::ifstream in(entry.path(), std::ios::binary);
      // Joining name and content means that a file overwritten under the same name shows up as a
      // difference too.
      entries.push_back(entry.path().filename().string() + "=" +
                        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    }
    // The directory iterator gives entries in no fixed order, so they are sorted before lists are
    // compared.
    std::sort(entries.begin(), entries.end());
    return entries;
  }

  testing::TempDirectory demo;
  testing::TempDirectory work;
};

TEST_P(InitDataFolder, CopiesTheDemoDataOrRefusesAndWritesNothing) {
  const InitCase& given = GetParam();
  const fs::path target = work.path() / "data";
  switch (given.before) {
    case TargetBefore::missing: break;
    case TargetBefore::empty: fs::create_directory(target); break;
    case TargetBefore::otherFile: fs::create_directory(target); work.write("data/NOTES.TXT", "mine"); break;
    case TargetBefore::takenName: fs::create_directory(target); work.write("data/MERCER.HST", "mine"); break;
    // The link points to a name that does not exist, so a check that follows links would take
    // USR.SCR for free, and a copy would write through to the link's target. The name has to count
    // as taken all the same.
    case TargetBefore::danglingLink:
      fs::create_directory(target);
      fs::create_symlink(work.path() / "elsewhere", target / "USR.SCR");
      break;
    case TargetBefore::plainFile: work.write("data", "mine"); break;
  }
  const fs::path source = given.demoPresent ? demo.path() : work.path() / "no-demo";
  // Taken after the target is prepared and before the call, so the comparison on refusal covers
  // just what the call did.
  const std::vector<std::string> before = contentsOf(target);

  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(initDataFolder(target, source, out, err), given.exitStatus);

  if (given.exitStatus != 0) {
    EXPECT_THAT(err.str(), HasSubstr(given.complaint));
    EXPECT_EQ(out.str(), "");
    // One taken name must stop the whole copy: with MERCER.HST present, files that have no
    // conflict must not appear either.
    EXPECT_EQ(contentsOf(target), before);
    return;
  }
  EXPECT_EQ(err.str(), "");
  std::vector<std::string> expected{"ALARM.DAT=alarm",       "MERCER.DAT=statistics", "MERCER.HST=history",
                                    "MERCER.INV=investigation", "USR.SCR=title picture"};
  // In sorted order NOTES.TXT falls between MERCER.INV, at index 3, and USR.SCR, so it goes in at
  // index 4.
  if (given.before == TargetBefore::otherFile) expected.insert(expected.begin() + 4, "NOTES.TXT=mine");
  EXPECT_EQ(contentsOf(target), expected);
  for (const char* name : {"USR.SCR", "MERCER.DAT", "ALARM.DAT"}) EXPECT_THAT(out.str(), HasSubstr(name));
  EXPECT_THAT(out.str(), HasSubstr("cd " + target.string() + " && orxterm"));
}

// Status 2 goes with a target that is refused and 1 with missing demo data. The case names become
// part of the test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Targets, InitDataFolder,
    ::testing::Values(InitCase{"NewFolder", TargetBefore::missing, true, 0, ""},
                      InitCase{"EmptyFolder", TargetBefore::empty, true, 0, ""},
                      InitCase{"FolderWithOtherFiles", TargetBefore::otherFile, true, 0, ""},
                      InitCase{"NameTaken", TargetBefore::takenName, true, 2, "MERCER.HST exists; nothing was written"},
                      InitCase{"NameTakenByADanglingLink", TargetBefore::danglingLink, true, 2, "USR.SCR exists"},
                      InitCase{"TargetIsAFile", TargetBefore::plainFile, true, 2, "is not a folder"},
                      InitCase{"DemoMissing", TargetBefore::missing, false, 1, "no demo data in"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InitDataFolderShellWord, QuotesAFolderThatTheShellWouldSplit) {
  const testing::TempDirectory demo;
  demo.write("USR.SCR", "title picture");
  const testing::TempDirectory work;
  std::ostringstream out;
  std::ostringstream err;
  ASSERT_EQ(initDataFolder(work.path() / "it's here", demo.path(), out, err), 0) << err.str();
  // Inside single quotes the shell has no escape, so the apostrophe closes the quotes, follows as
  // \' and opens them again: it's here becomes 'it'\''s here'.
  EXPECT_THAT(out.str(), HasSubstr("cd '" + work.path().string() + "/it'\\''s here' && orxterm"));
}

TEST(AdviseInit, OnlyInAFolderWithoutTheTitlePicture) {
  const testing::TempDirectory folder;
  std::ostringstream withoutTitle;
  adviseInitWhenNoTitle(folder.path(), withoutTitle);
  EXPECT_THAT(withoutTitle.str(), HasSubstr("orxterm --init DIR"));
  // The same folder is asked twice and this file is the one difference, so it alone decides
  // whether the advice appears.
  folder.write("USR.SCR", "title picture");
  std::ostringstream withTitle;
  adviseInitWhenNoTitle(folder.path(), withTitle);
  EXPECT_EQ(withTitle.str(), "");
}

}  // namespace
}  // namespace orx
