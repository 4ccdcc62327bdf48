/*
 * Restores a data folder's records from a folder of pristine ones and checks the outcome file by
 * file. The data folder starts with a changed record, an equal one, an extra one and files that
 * are not records, so one call has to replace, leave alone, delete and add. A second test checks
 * that the error for an unreadable folder names it.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "records/PristineRecords.hpp"
#include "support/TempDirectory.hpp"

namespace orx {
namespace {

using testing::TempDirectory;

// A file replaced by a new one gets another inode even when the bytes are equal, so this shows a
// needless write that the contents would hide. It gives 0 if stat fails.
ino_t inodeOf(const std::filesystem::path& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

TEST(PristineRecords, TheDataFoldersRecordsBecomeThePristineOnesAndNothingElseChanges) {
  TempDirectory pristine;
  pristine.write("DOE.DAT", "\"DOE\"\r\n");
  pristine.write("ROE.HST", "\"ROE\"\r\n");
  pristine.write("SAME.INV", "\"SAME\"\r\n");
  // Neither this name nor the next counts as a record: one is in small letters, the other has more
  // than eight characters before the dot.
  pristine.write("lower.dat", "not a record name");
  pristine.write("TOOLONGNAME.DAT", "not a record name");
  TempDirectory data;
  data.write("DOE.DAT", "\"CHANGED\"\r\n");
  data.write("SAME.INV", "\"SAME\"\r\n");
  // It has no pristine counterpart, so restoring must remove it; the three files after it are no
  // records and must stay.
  data.write("NEW.DAT", "\"WRITTEN BY A GROUP\"\r\n");
  data.write("USR.SCR", "title");
  data.write("orxterm.toml", "[texts]\n");
  data.write("keep.dat", "not a record name");
  // Has to be taken before the restore, to compare with afterwards.
  const ino_t same = inodeOf(data.path() / "SAME.INV");

  EXPECT_EQ(recordFileNames(pristine.path()), (std::vector<std::string>{"DOE.DAT", "ROE.HST", "SAME.INV"}));
  restorePristineRecords(pristine.path(), data.path());
  EXPECT_EQ(recordFileNames(data.path()), (std::vector<std::string>{"DOE.DAT", "ROE.HST", "SAME.INV"}));
  EXPECT_EQ(data.read("DOE.DAT"), "\"DOE\"\r\n");
  EXPECT_EQ(data.read("ROE.HST"), "\"ROE\"\r\n");
  // A record that is already the pristine one is not written again.
  EXPECT_EQ(inodeOf(data.path() / "SAME.INV"), same);
  EXPECT_EQ(data.read("USR.SCR"), "title");
  EXPECT_EQ(data.read("orxterm.toml"), "[texts]\n");
  EXPECT_EQ(data.read("keep.dat"), "not a record name");
  EXPECT_FALSE(data.exists("lower.dat"));
  // No temporary file is left beside the records.
  for (const auto& entry : std::filesystem::directory_iterator(data.path())) {
    EXPECT_FALSE(entry.path().filename().string().ends_with(".tmp")) << entry.path();
  }
}

TEST(PristineRecords, AFolderThatCannotBeReadIsNamed) {
  TempDirectory data;
  try {
    restorePristineRecords(data.path() / "missing", data.path());
    // Reached only if nothing was thrown; without it a silent return would pass the test.
    ADD_FAILURE() << "a missing folder was taken";
  } catch (const PristineRecordsError& error) {
    EXPECT_NE(std::string(error.what()).find("cannot read the folder " + (data.path() / "missing").string()),
              std::string::npos)
        << error.what();
  }
}

}  // namespace
}  // namespace orx
