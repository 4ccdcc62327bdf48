// Runs the orxrec binary on the demo's records and on sheets in fresh folders.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "records/RecordFile.hpp"
#include "records/RecordLock.hpp"
#include "support/TempDirectory.hpp"
#include "support/process/ChildProcess.hpp"

namespace orx {
namespace {

using ::testing::HasSubstr;
using testing::ProcessStream;
using testing::RunResult;

// In `directory` and an empty environment (so that no locale steers it), its errors apart.
RunResult runInFolder(const std::filesystem::path& directory, std::vector<std::string> arguments,
                      std::string standardInput = {}) {
  return testing::runToEnd({.arguments = std::move(arguments),
                            .emptyEnvironment = true,
                            .folder = directory,
                            .input = ProcessStream::text(std::move(standardInput)),
                            .errors = ProcessStream::captured()});
}

RunResult runOrxrec(const std::filesystem::path& directory, const std::vector<std::string>& arguments,
                    std::string standardInput = {}) {
  // The binary goes in as the first word, so a test lists only what follows it: {"export"} becomes
  // the binary's path and then export.
  std::vector<std::string> words{ORXREC_BINARY};
  words.insert(words.end(), arguments.begin(), arguments.end());
  return runInFolder(directory, std::move(words), std::move(standardInput));
}

// Every file of a folder but the lock file, by name, with its bytes.
std::map<std::string, std::string> filesOf(const std::filesystem::path& folder, bool subjectFilesOnly = false) {
  // The map sorts by name, so two folders with the same files compare equal whatever order the
  // directory iterator, which promises none, yields them in.
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    const std::string extension = entry.path().extension().string();
    // The lock file says nothing about the records, and would upset a comparison of a folder
    // before and after a run that created it. Folders have no bytes to read.
    if (name == ".orxterm.lock" || entry.is_directory()) continue;
    // ALARM.DAT has a subject file's extension but is not one, so it needs its own test here.
    // Extensions are compared in capitals only.
    if (subjectFilesOnly && ((extension != ".DAT" && extension != ".HST" && extension != ".INV") || name == "ALARM.DAT")) {
      continue;
    }
    // Binary mode keeps the CR LF line ends of the records as they are on disk, which a
    // byte-for-byte comparison depends on.
    std::ifstream in(entry.path(), std::ios::binary);
    // The empty braces are the end-of-stream iterator. A file that cannot be opened comes out as
    // an empty string, not as an error.
    files[name] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return files;
}

// The demo goes out to a sheet and back into an empty folder, so anything that export drops or
// import alters shows up as a difference in bytes. Both directions also run a second way: export
// without a folder argument, and import from standard input.
TEST(Orxrec, ExportThenImportIntoAnEmptyFolderGivesTheDemosRecordFilesByteForByte) {
  const std::filesystem::path demo = std::filesystem::path(ORX_SOURCE_DIR) / "demo";
  testing::TempDirectory work;
  const RunResult exported = runOrxrec(work.path(), {"export", demo.string()});
  ASSERT_EQ(exported.exitStatus, 0) << exported.errors;
  EXPECT_EQ(exported.errors, "");
  // Nothing may come before the header: without --bom the output starts with the letters
  // themselves, not with a byte order mark.
  EXPECT_THAT(exported.output, ::testing::StartsWith("File,Last Name,"));
  work.write("subjects.csv", exported.output);

  std::filesystem::create_directory(work.path() / "copy");
  const RunResult imported = runOrxrec(work.path(), {"import", "subjects.csv", "copy"});
  ASSERT_EQ(imported.exitStatus, 0) << imported.errors;
  // Only the demo's side is filtered. The copy is taken whole, so a stray file left by the import
  // would fail the comparison too.
  EXPECT_EQ(filesOf(work.path() / "copy"), filesOf(demo, true));

  // And the copy exports as the same sheet, from its own folder and through standard input.
  const RunResult again = runOrxrec(work.path() / "copy", {"export"});
  EXPECT_EQ(again.output, exported.output);
  testing::TempDirectory piped;
  // A lone hyphen reads the sheet from standard input. With no folder named, the records land in
  // the folder the run starts in.
  ASSERT_EQ(runOrxrec(piped.path(), {"import", "-"}, exported.output).exitStatus, 0);
  EXPECT_EQ(filesOf(piped.path()), filesOf(demo, true));
}

// The sheet has no File column, so the file names come from the last names, in capitals: smith
// gives SMITH. Its row of empty fields makes no subject, which leaves two subjects with a .DAT and
// a .HST file each, the 4 files that the output counts.
TEST(Orxrec, ASpreadsheetsSheetWithAByteOrderMarkWritesWhatItFillsAndTheHistoryOrxtermNeeds) {
  testing::TempDirectory folder;
  folder.write("ALARM.DAT", "\"(410)555-0116\",\"BRANDT FALLS, MD\"\r\n");
  // This file stands for a record that the sheet says nothing about; it has to come through the
  // import unchanged.
  folder.write("SMITH.INV", "OLD\r\n");
  // The five quotes after ALSO are two doubled ones and the closing one. The field is therefore
  // well-formed CSV, and what is refused is its value, not its quoting.
  folder.write("subjects.csv",
               "\xEF\xBB\xBF" "Last Name,Aliases,Military Background 1,Remarks 1\n"
               "smith,\"THE \xE2\x95\x90 MAN, ALSO \"\"\"\"\",,\n"
               ",,,\n"
               "DOE,,\"ARMY, NAVY\",\n");
  // A double quote inside a value is refused: the sheet above fails at row 2.
  const RunResult refused = runOrxrec(folder.path(), {"import", "subjects.csv"});
  EXPECT_EQ(refused.exitStatus, 2);
  EXPECT_THAT(refused.errors, HasSubstr("subjects.csv: row 2 (line 2), column B \"Aliases\": a double quote"));

  folder.write("subjects.csv",
               "\xEF\xBB\xBF" "Last Name,Aliases,Military Background 1,Remarks 1\n"
               "smith,\"THE \xE2\x95\x90 MAN, ALSO \xC3\xA9\",,\n"
               ",,,\n"
               "DOE,,\"ARMY, NAVY\",\n");
  const RunResult run = runOrxrec(folder.path(), {"import", "subjects.csv"});
  ASSERT_EQ(run.exitStatus, 0) << run.errors;
  // smith's statistics come without a history, and orxterm would show no file for a subject without one.
  EXPECT_EQ(run.output,
            "orxrec: SMITH.HST written empty: orxterm shows a subject only with its history\n"
            "orxrec: 4 record files of 2 subjects written in .\n");
  // Each erase must remove one name, which proves that the file was written. What is left has to
  // be just the three files that were there before the run.
  std::map<std::string, std::string> expected = filesOf(folder.path());
  EXPECT_EQ(expected.erase("SMITH.DAT"), 1u);
  EXPECT_EQ(expected.erase("SMITH.HST"), 1u);
  EXPECT_EQ(expected.erase("DOE.DAT"), 1u);
  EXPECT_EQ(expected.erase("DOE.HST"), 1u);
  EXPECT_THAT(expected, ::testing::UnorderedElementsAre(::testing::Key("ALARM.DAT"), ::testing::Key("SMITH.INV"),
                                                         ::testing::Key("subjects.csv")));
  // A statistics record has 21 fields, written out even when empty. Only the two that the sheet
  // fills are set here.
  std::vector<std::string> statistics(21);
  // The capitals are for the file name only; the field keeps the name as it was typed.
  statistics[0] = "smith";
  // The sheet's UTF-8 is stored as code page 437: the double line U+2550 becomes the byte CD, and
  // U+00E9 becomes 82.
  statistics[3] = "THE \xCD MAN, ALSO \x82";
  EXPECT_EQ(folder.read("SMITH.DAT"), recordLine(statistics));
  EXPECT_EQ(folder.read("SMITH.INV"), "OLD\r\n");
  EXPECT_EQ(folder.read("ALARM.DAT"), "\"(410)555-0116\",\"BRANDT FALLS, MD\"\r\n");
  // An empty history is a full record of 15 empty fields, not a file of no bytes.
  EXPECT_EQ(folder.read("SMITH.HST"), recordLine(std::vector<std::string>(15)));
  std::vector<std::string> history(15);
  // The comma was inside a quoted field of the sheet, so it belongs to the value and does not
  // start a new field.
  history[0] = "ARMY, NAVY";
  EXPECT_EQ(folder.read("DOE.HST"), recordLine(history));
}

// The sheet member is one row to be added after good ones. The message is the middle of the error
// line, between the file name and the closing words that the test adds.
struct BadSheetCase {
  const char* name;
  std::string sheet;
  const char* message;
};

class OrxrecRefuses : public ::testing::TestWithParam<BadSheetCase> {};

// Each fault stops the import before anything is written: the earlier, good rows are not written
// either, and the folder's files stay as they were.
TEST_P(OrxrecRefuses, ASheetWithAFaultAndWritesNothing) {
  testing::TempDirectory folder;
  // The sheet's GOOD row would replace this file and its FRESH row would create a new one, so a
  // partial import shows in either way.
  folder.write("GOOD.DAT", "\"OLD\"\r\n");
  // The header counts as row 1, GOOD is row 2 and FRESH row 3, which puts the case's own row at
  // row 4, the number in the messages.
  folder.write("subjects.csv", "File,Last Name,City\r\nGOOD,GOOD,NEW\r\nFRESH,FRESH,NEW\r\n" + GetParam().sheet);
  const std::map<std::string, std::string> before = filesOf(folder.path());
  const RunResult run = runOrxrec(folder.path(), {"import", "subjects.csv"});
  EXPECT_EQ(run.exitStatus, 2);
  EXPECT_EQ(run.errors, "orxrec: subjects.csv: " + std::string(GetParam().message) + "; nothing is written\n");
  EXPECT_EQ(filesOf(folder.path()), before);
}

// "X,X" has fields for columns A and B only, so the fault is put at column C. ST.JOHN is short
// enough with its 7 characters and fails for its dot. The lower-case good clashes with row 2
// because file names are compared in capitals. Test names may hold only letters, digits and
// underscores, so each case brings its own.
INSTANTIATE_TEST_SUITE_P(
    Sheets, OrxrecRefuses,
    ::testing::Values(
        BadSheetCase{"WrongNumberOfFields", "X,X\r\n", "row 4 (line 4), column C \"City\": the row has 2 fields, the header 3"},
        BadSheetCase{"BadFileName", "ST.JOHN,X,\r\n",
                     "row 4 (line 4), column A \"File\": \"ST.JOHN\" cannot name a record file (1 to 8 characters, no "
                     "dot, none of \" * + , : ; < = > ? [ ] | \\ /)"},
        BadSheetCase{"NoCodePage437Form", "X,X,\"TWO, LINES \xE2\x82\xAC\"\r\n",
                     "row 4 (line 4), column C \"City\": U+20AC has no code page 437 form"},
        BadSheetCase{"SameFileAsAnEarlierRow", "good,X,\r\n", "row 4 (line 4), column A \"File\": GOOD is also the file of row 2"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Orxrec, UsageHelpAndVersion) {
  testing::TempDirectory folder;
  const RunResult help = runOrxrec(folder.path(), {"--help"});
  EXPECT_EQ(help.exitStatus, 0);
  EXPECT_THAT(help.output, HasSubstr("orxrec import subjects.csv [DIR]"));
  const RunResult version = runOrxrec(folder.path(), {"--version"});
  EXPECT_EQ(version.exitStatus, 0);
  EXPECT_THAT(version.output, ::testing::MatchesRegex("orxrec [0-9]+\\.[0-9]+\\.[0-9]+\n"));
  // Wrong usage and well-formed commands on a file or folder that does not exist end alike, with
  // status 2.
  for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
           {}, {"sort"}, {"import"}, {"export", "a", "b"}, {"export", "--csv"}, {"export", "-x", "."}, {"import", "NONE.csv"},
           {"export", "NOFOLDER"}}) {
    const RunResult run = runOrxrec(folder.path(), bad);
    EXPECT_EQ(run.exitStatus, 2) << ::testing::PrintToString(bad);
    EXPECT_THAT(run.errors, ::testing::StartsWith("orxrec: ")) << ::testing::PrintToString(bad);
  }
  // None of the refused commands may leave a file. Folders and the lock file are not seen by this
  // check.
  EXPECT_THAT(filesOf(folder.path()), ::testing::IsEmpty());
  const RunResult marked = runOrxrec(folder.path(), {"export", ".", "--bom"});
  EXPECT_EQ(marked.exitStatus, 0) << marked.errors;
  // The literal is split because F is a hexadecimal digit: joined on, it would be read as part of
  // the escape before it.
  EXPECT_THAT(marked.output, ::testing::StartsWith("\xEF\xBB\xBF" "File,Last Name,"));
}

TEST(Orxrec, ImportWaitsWhileAnotherSessionHoldsTheFoldersLock) {
  testing::TempDirectory folder;
  folder.write("subjects.csv", "Last Name\r\nSMITH\r\n");
  // The lock is on the heap so that the second thread can release it by destroying it, while this
  // thread is held up in runOrxrec until the program ends.
  auto lock = std::make_unique<RecordLock>(folder.path(), RecordLock::Mode::exclusive, std::chrono::seconds(1));
  // If this process did not hold the lock, the import would have nothing to wait for and the test
  // would show nothing.
  ASSERT_FALSE(lock->busy());
  const auto start = std::chrono::steady_clock::now();
  std::thread release([&lock] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    lock.reset();
  });
  const RunResult run = runOrxrec(folder.path(), {"import", "subjects.csv"});
  // The thread uses the lock by reference and must end before the lock goes out of scope.
  // Destroying a thread that has not been joined would also end the whole test program.
  release.join();
  EXPECT_EQ(run.exitStatus, 0) << run.errors;
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
  EXPECT_TRUE(folder.exists("SMITH.DAT"));
}

// Ctrl+C while a large sheet is written comes before its first record or after its last.
TEST(Orxrec, AnInterruptLeavesEveryRecordOrNoneAndNoTemporaryFile) {
  testing::TempDirectory folder;
  std::string sheet = "File,Last Name,Other 1,Remarks 1\r\n";
  // Each row fills columns of three different records, so a complete import leaves 3 files for
  // each of the 1000 subjects: 3000.
  for (int subject = 0; subject < 1000; ++subject) {
    const std::string name = "S" + std::to_string(subject);
    sheet += name + "," + name + ",Y,Z\r\n";
  }
  folder.write("subjects.csv", sheet);
  // Here timeout is the first word, so runOrxrec does not fit. It is named by its full path
  // because the empty environment has no PATH.
  const RunResult run =
      runInFolder(folder.path(), {"/usr/bin/timeout", "-s", "INT", "0.3", ORXREC_BINARY, "import", "subjects.csv"});
  // The speed of the machine decides which it is: timeout gives 124 when it had to send the
  // interrupt, and otherwise the import's own status.
  EXPECT_THAT(run.exitStatus, ::testing::AnyOf(0, 124)) << run.errors;
  std::size_t records = 0;
  for (const auto& [name, bytes] : filesOf(folder.path())) {
    EXPECT_THAT(name, ::testing::Not(::testing::EndsWith(".tmp")));
    records += name == "subjects.csv" ? 0 : 1;
  }
  EXPECT_THAT(records, ::testing::AnyOf(0u, 3000u));
}

TEST(Orxrec, AFolderThatCannotTakeTheRecordsFailsWithStatusOne) {
  testing::TempDirectory folder;
  folder.write("subjects.csv", "Last Name\r\nSMITH\r\n");
  // A folder in the record's place blocks the write even for a superuser, whom permission bits
  // would not stop.
  std::filesystem::create_directory(folder.path() / "SMITH.DAT");
  const RunResult run = runOrxrec(folder.path(), {"import", "subjects.csv"});
  // Status 1 is for records that cannot be written; a faulty sheet or command line gives 2.
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.errors, "orxrec: .: cannot write SMITH.DAT: access denied\n");
}

}  // namespace
}  // namespace orx
