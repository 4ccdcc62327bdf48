/*
 * Checks the way of subject records between a folder of record files and one CSV sheet, in both
 * directions. readSubjects gathers a folder's files into subjects and notes, sheetOfSubjects turns
 * subjects into text, subjectsOfSheet parses that text back, and writeSubjects puts the result
 * into a folder. A subject carries three optional records, in the order statistics (.DAT, 21
 * fields), history (.HST, 15) and investigation (.INV, 8), and the tests index them by that order.
 * Sheets are UTF-8 and record files code page 437, so many expected values differ in bytes but not
 * in glyphs.
 */
#include "SubjectSheet.hpp"

#include <sys/resource.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "SubjectFolder.hpp"
#include "records/RecordFile.hpp"
#include "records/SubjectRecords.hpp"
#include "support/TempDirectory.hpp"

namespace orx {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Record = std::vector<std::string>;

const std::filesystem::path demoFolder = std::filesystem::path(ORX_SOURCE_DIR) / "demo";

// The record files of a folder, by name (the lock file aside).
std::map<std::string, std::string> recordFilesOf(const testing::TempDirectory& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    const std::string name = entry.path().filename().string();
    // writeSubjects leaves its lock file in the folder, and that has no counterpart among the
    // demo's records.
    if (name != ".orxterm.lock") files[name] = folder.read(name);
  }
  return files;
}

TEST(SubjectSheet, TheDemoGoesThroughASheetIntoAnEmptyFolderByteForByte) {
  const FolderSubjects demo = readSubjects(demoFolder);
  EXPECT_THAT(demo.notes, ::testing::IsEmpty());
  std::vector<std::string> names;
  for (const Subject& subject : demo.subjects) names.push_back(subject.fileName);
  // The order counts here: a directory is iterated in no set order, so readSubjects has to give
  // the subjects sorted by name.
  EXPECT_THAT(names, ElementsAre("HALLORAN", "KADLEC", "MERCER", "VOSS"));

  const testing::TempDirectory copy;
  writeSubjects(copy.path(), subjectsOfSheet(sheetOfSubjects(demo.subjects)));
  std::map<std::string, std::string> expected;
  for (const auto& entry : std::filesystem::directory_iterator(demoFolder)) {
    const std::string name = entry.path().filename().string();
    const std::string extension = entry.path().extension().string();
    // ALARM.DAT is left out because it holds the alarm record rather than a subject's statistics,
    // so the export does not carry it. The comparison of whole maps below catches a file too many
    // as well as one missing or changed.
    if ((extension == ".DAT" || extension == ".HST" || extension == ".INV") && name != "ALARM.DAT") {
      std::ifstream in(entry.path(), std::ios::binary);
      expected[name] = std::string(std::istreambuf_iterator<char>(in), {});
    }
  }
  EXPECT_EQ(recordFilesOf(copy), expected);
}

TEST(SubjectSheet, HeaderNamesEveryFieldOfTheFormsAfterTheFileColumn) {
  // With no subjects the sheet is its header row alone, so the start and the end of the text are
  // those of the header. Import looks columns up by these same names, so changing one makes sheets
  // already exported fail to load.
  const std::string sheet = sheetOfSubjects({});
  EXPECT_THAT(sheet, ::testing::StartsWith("File,Last Name,First Name/MI,Birth Date,"));
  EXPECT_THAT(sheet, HasSubstr(",Arrest Record,Military Background 1,"));
  EXPECT_THAT(sheet, HasSubstr(",Other 3,Surviellance Ordered By,Telephone Tap Type,Other Procedures,Remarks 1,"));
  EXPECT_THAT(sheet, ::testing::EndsWith(",Remarks 5\r\n"));
}

TEST(SubjectSheet, ASpreadsheetsExportLoadsWithColumnsInAnyOrderAndLeftOut) {
  // A byte order mark, LF line ends, names in other capitals, a quoted comma, a cover name, and
  // glyphs written in UTF-8.
  const std::string sheet =
      "\xEF\xBB\xBF" "remarks 1,LAST NAME,Military Background 2,File,Aliases\n"
      "\"FIRST, SECOND\",smith,,,\"CAF\xC3\x89, \xE2\x95\x90\xE2\x95\x90\"\n"
      ",KADLEC,SIGNALS,voss,\n"
      ",,,,\n";
  const std::vector<Subject> subjects = subjectsOfSheet(sheet);
  // The last row has only empty cells and is passed over, not refused for lacking a name.
  ASSERT_EQ(subjects.size(), 2u);

  // The File cell is empty, so the last name gives the file name, in capitals; the field itself
  // keeps the sheet's small letters.
  EXPECT_EQ(subjects[0].fileName, "SMITH");
  Record statistics(21);
  statistics[0] = "smith";
  // The sheet's two-byte É becomes the single byte 90, and each three-byte double line becomes CD.
  statistics[3] = "CAF\x90, \xCD\xCD";
  EXPECT_EQ(subjects[0].records[0], statistics);
  // Military Background 2 is a column of the sheet but empty in this row, so no history is made. A
  // record exists only where at least one of its fields is filled.
  EXPECT_EQ(subjects[0].records[1], std::nullopt);
  Record investigation(8);
  investigation[3] = "FIRST, SECOND";
  // Remarks 1 is the fourth investigation field. Fields whose columns the sheet leaves out are
  // empty, but the record still has its full 8.
  EXPECT_EQ(subjects[0].records[2], investigation);

  // Here the File cell wins over the last name KADLEC, and is put in capitals too.
  EXPECT_EQ(subjects[1].fileName, "VOSS");
  Record history(15);
  history[1] = "SIGNALS";
  EXPECT_EQ(subjects[1].records[1], history);
  EXPECT_EQ(subjects[1].records[2], std::nullopt);
}

struct SheetErrorCase {
  const char* name;
  std::string sheet;
  const char* message;
};

class SheetErrors : public ::testing::TestWithParam<SheetErrorCase> {};

// The full text is compared, since the user has only the message to find the cell by. Rows count
// from 1 with the header as row 1, so the first subject is in row 2.
TEST_P(SheetErrors, NameTheRowAndTheColumn) {
  try {
    subjectsOfSheet(GetParam().sheet);
    FAIL() << "no error";
  } catch (const SheetError& failure) {
    EXPECT_STREQ(failure.what(), GetParam().message);
  }
}

// Names clash after they are put in capitals, so smith and SMITH are the same file. A character
// can fail in different ways: U+4E2D has no code in code page 437 at all, U+2022 has code 7, which
// the screen would act on, and U+2192 has code 26, which would end the file. Utf16 gives its
// length of 10 because a string made from the literal alone would stop at the first NUL, after 3
// bytes. Each case name becomes part of a test name, so it must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(
    Sheets, SheetErrors,
    ::testing::Values(
        SheetErrorCase{"TooFewFields", "File,Last Name,City\r\nA,A,X\r\nB,B\r\n",
                       "row 3 (line 3), column C \"City\": the row has 2 fields, the header 3"},
        SheetErrorCase{"TooManyFields", "File,Last Name\r\nA,A,X\r\n", "row 2 (line 2), column C: the row has 3 fields, the header 2"},
        SheetErrorCase{"NameTooLong", "Last Name\r\nABCDEFGHI\r\n",
                       "row 2 (line 2), column A \"Last Name\": \"ABCDEFGHI\" cannot name a record file (1 to 8 "
                       "characters, no dot, none of \" * + , : ; < = > ? [ ] | \\ /)"},
        SheetErrorCase{"NameWithADot", "File,Last Name\r\nST.JOHN,X\r\n",
                       "row 2 (line 2), column A \"File\": \"ST.JOHN\" cannot name a record file (1 to 8 "
                       "characters, no dot, none of \" * + , : ; < = > ? [ ] | \\ /)"},
        SheetErrorCase{"NoName", "Last Name,City\r\n,X\r\n",
                       "row 2 (line 2), column A \"Last Name\": no file name: neither this column nor the last name gives one"},
        SheetErrorCase{"SameFileTwice", "Last Name,City\nsmith,\nX,\"two, lines\"\nSMITH,\n",
                       "row 4 (line 4), column A \"Last Name\": SMITH is also the file of row 2"},
        SheetErrorCase{"NoCodePage437Form", "Last Name,City\r\nA,\xE4\xB8\xAD\r\n",
                       "row 2 (line 2), column B \"City\": U+4E2D has no code page 437 form"},
        SheetErrorCase{"ControlCharacter", "Last Name,City\r\nA,x\x07\r\n",
                       "row 2 (line 2), column B \"City\": U+0007 has no code page 437 form"},
        SheetErrorCase{"LineBreak", "Last Name,City\nsmith,\nX,\"two\r\nlines\"\n",
                       "row 3 (line 3), column B \"City\": a line break, which the form cannot show: a field stands on one line"},
        SheetErrorCase{"GlyphOfTheBell", "Last Name,City\r\nA,\xE2\x80\xA2\r\n",
                       "row 2 (line 2), column B \"City\": U+2022 is code 7, which the screen takes as a control (a bell, a "
                       "line break, a cursor move), not a glyph"},
        SheetErrorCase{"GlyphOfACursorMove", "Last Name,City\r\nA,\xE2\x96\xB2\r\n",
                       "row 2 (line 2), column B \"City\": U+25B2 is code 30, which the screen takes as a control (a bell, a "
                       "line break, a cursor move), not a glyph"},
        SheetErrorCase{"NotUtf8", "Last Name,City\r\nA,ab\xE9\r\n",
                       "row 2 (line 2), column B \"City\": the value is not UTF-8 (byte 3): save the sheet as CSV in UTF-8"},
        SheetErrorCase{"Utf16", std::string("\xFF\xFEL\0a\0s\0t\0", 10),
                       "row 1 (line 1), column A: the sheet is UTF-16 or holds NUL bytes: save it as CSV in UTF-8"},
        SheetErrorCase{"SeparatedBySemicolons", "Last Name;City\r\nSMITH;X\r\n",
                       "row 1 (line 1), column A \"Last Name;City\": no field of the forms has this name: the columns are "
                       "separated by semicolons; save the sheet with the field delimiter ,"},
        SheetErrorCase{"DoubleQuote", "Last Name,City\r\nA,\"say \"\"x\"\"\"\r\n",
                       "row 2 (line 2), column B \"City\": a double quote, which a record field cannot hold"},
        SheetErrorCase{"EndOfFileGlyph", "Last Name,City\r\nA,\xE2\x86\x92\r\n",
                       "row 2 (line 2), column B \"City\": U+2192 is code 26, which ends a record file"},
        SheetErrorCase{"UnknownColumn", "Last Name,Remark\r\nA,B\r\n",
                       "row 1 (line 1), column B \"Remark\": no field of the forms has this name (the names are those "
                       "orxrec export writes)"},
        SheetErrorCase{"ColumnTwice", "City,Last Name,CITY\r\n", "row 1 (line 1), column C \"CITY\": the column is named twice (also column A)"},
        SheetErrorCase{"ValueWithoutColumnName", "Last Name,\r\nA,B\r\n", "row 2 (line 2), column B: a value in a column without a name"},
        SheetErrorCase{"FillsNoForm", "File,Last Name\r\nA,\r\n", "row 2 (line 2), column A \"File\": the row fills none of the forms"},
        SheetErrorCase{"StatisticsOfTheAlarm", "Last Name\r\nalarm\r\n",
                       "row 2 (line 2), column A \"Last Name\": ALARM.DAT holds the alarm record, not a subject's statistics"},
        SheetErrorCase{"BrokenCsv", "Last Name\r\n\"A\"B\r\n", "row 2 (line 2), column A: text after the closing quote of a quoted field"},
        SheetErrorCase{"Empty", "", "row 1 (line 1), column A: the sheet is empty: it has no header row"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SubjectSheet, AlarmHistoryIsASubjectButAlarmStatisticsAreNot) {
  // Other 1 is a history field, so this row fills ALARM.HST only. The name is refused just where
  // the row would also fill statistics, as in StatisticsOfTheAlarm above.
  const std::vector<Subject> subjects = subjectsOfSheet("File,Other 1\r\nALARM,SEEN\r\n");
  ASSERT_EQ(subjects.size(), 1u);
  EXPECT_EQ(subjects[0].fileName, "ALARM");
  EXPECT_EQ(subjects[0].records[0], std::nullopt);
}

TEST(RecordTextOfSheet, GlyphsOfControlBytesAndTheirCharactersGoBothWays) {
  // Codes 1 and 7F travel as the glyphs the screen shows for them, and FF as a no-break space. The
  // tab stays a tab, and 82 becomes é.
  const std::string record = "\x01\x7F\xFF\t\x82";
  const std::string sheet = sheetText(record);
  EXPECT_EQ(sheet, "\xE2\x98\xBA\xE2\x8C\x82\xC2\xA0\t\xC3\xA9");
  const RecordText back = recordTextOfSheet(sheet);
  EXPECT_EQ(back.problem, "");
  EXPECT_EQ(back.text, record);
}

class FolderOfRecords : public ::testing::Test {
 protected:
  // Each test gets a fixture object of its own and so a fresh folder. Inside orx, testing means
  // orx::testing, which is why the names of GoogleTest are written with leading colons.
  testing::TempDirectory folder;
};

TEST_F(FolderOfRecords, ExportNotesTheFilesASheetCannotGiveBackByteForByte) {
  // Neither this file nor smith.dat gives a subject or a note: the notes expected below are the
  // complete list.
  folder.write("ALARM.DAT", "\"(410)555-0116\",\"BRANDT FALLS, MD\"\r\n");
  folder.write("smith.dat", "\"SMITH\"\r\n");  // not a record file: orxterm looks names up in capitals
  // All 15 fields are there, but without quotes and with blanks around them. They are read as A, B
  // and so on, so writing them back would change the bytes, and hence the note.
  folder.write("LOOSE.HST", " A , B ,C,D,E,F,G,H,I,J,K,L,M,N,O\r\n");
  folder.write("SHORT.INV", "\"ONE\",\"TWO\"\r\n");
  folder.write("EMPTY.INV", "\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"\r\n");
  folder.write("SHORT.HST", "");
  const FolderSubjects read = readSubjects(folder.path());
  std::vector<std::string> names;
  for (const Subject& subject : read.subjects) names.push_back(subject.fileName);
  // EMPTY is missing because its only file has eight empty fields, and a record without text does
  // not make a subject.
  EXPECT_THAT(names, ElementsAre("LOOSE", "SHORT"));
  EXPECT_EQ(read.subjects[0].records[1]->front(), "A");
  EXPECT_EQ(read.subjects[1].records[1], std::nullopt);
  // The two fields of SHORT.INV are filled up with empty ones to the form's 8, so code that uses a
  // record can index any field of its form.
  EXPECT_EQ(read.subjects[1].records[2]->size(), 8u);
  // What is left of them makes a sheet that imports.
  EXPECT_EQ(subjectsOfSheet(sheetOfSubjects(read.subjects)).size(), 2u);
  EXPECT_THAT(read.notes,
              ElementsAre(HasSubstr("EMPTY.INV holds no text"),
                          HasSubstr("LOOSE.HST is not the one record line that orxterm writes"),
                          HasSubstr("SHORT.HST holds no text"), HasSubstr("SHORT.INV holds 2 of its 8 fields")));
}

// A field written by hand with what a sheet's cell may not hold exports, but its sheet does not
// import: the note says which field to mend.
TEST_F(FolderOfRecords, ExportNotesAFieldThatImportWouldRefuse) {
  std::vector<std::string> fields(21);
  fields[0] = "HAND";
  // Index 12 is field 13 in the note, which counts from 1.
  fields[12] = "TWO\r\nLINES";
  folder.write("HAND.DAT", recordLine(fields));
  const FolderSubjects read = readSubjects(folder.path());
  ASSERT_EQ(read.subjects.size(), 1u);
  EXPECT_THAT(read.notes, ElementsAre("HAND.DAT field 13 holds a line break, which the form cannot show: a field "
                                      "stands on one line: import refuses the sheet until it is mended"));
}

TEST_F(FolderOfRecords, AFileThatCannotBeReplacedLeavesEveryFileAsItWas) {
  folder.write("SMITH.DAT", "OLD\r\n");
  // A directory in the place of the file cannot be replaced by one, whatever rights the user has,
  // so this failure also happens when the tests run as root.
  std::filesystem::create_directory(folder.path() / "SMITH.INV");
  const std::vector<Subject> subjects = subjectsOfSheet("Last Name,Other Procedures\r\nSMITH,WIRETAP\r\n");
  try {
    writeSubjects(folder.path(), subjects);
    FAIL() << "no failure";
  } catch (const RecordFileFailure& failure) {
    EXPECT_EQ(failure.fileName(), "SMITH.INV");
    EXPECT_EQ(failure.kind(), RecordFileFailure::Kind::accessDenied);
  }
  // The row fills statistics too, so this shows that the new SMITH.DAT was not left behind when
  // the investigation failed.
  EXPECT_EQ(folder.read("SMITH.DAT"), "OLD\r\n");
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) left.push_back(entry.path().filename().string());
  // The exact list also rules out leftover temporary files and the empty SMITH.HST that statistics
  // without a history would otherwise bring.
  EXPECT_THAT(left, ::testing::UnorderedElementsAre(".orxterm.lock", "SMITH.DAT", "SMITH.INV"));
}

// Every record waits for its commit as a closed file, so an import of many subjects needs no more
// descriptors than one of a few.
// orxterm reads the history under the statistics' last name along with them, and shows a subject
// without one as having no file.
TEST_F(FolderOfRecords, StatisticsWithoutAHistoryGetAnEmptyOneUnderTheStoredLastName) {
  folder.write("KEPT.HST", "\"OLD\"\r\n");
  const std::vector<Subject> subjects = subjectsOfSheet(
      "File,Last Name,City,Other 1\r\n"
      "NEW,new,X,\r\n"         // NEW.HST is missing: written empty
      "VOSS,Kadlec,X,\r\n"     // a cover name: the history is looked up as KADLEC.HST
      "KEPT,KEPT,X,\r\n"       // the folder's history stays
      "BOTH,BOTH,X,SEEN\r\n"   // the sheet gives the history
      "STJOHN,ST.JOHN,X,\r\n");  // no history file can be named after it
  // The result names only the histories added on their own account, in the order of the rows: not
  // KEPT.HST, which was there, nor BOTH.HST, which the sheet fills. ST.JOHN has a dot and cannot
  // name a file, so that row adds none and is not an error.
  EXPECT_EQ(writeSubjects(folder.path(), subjects), (std::vector<std::string>{"NEW.HST", "KADLEC.HST"}));
  const std::string emptyHistory = recordLine(std::vector<std::string>(15));
  EXPECT_EQ(folder.read("NEW.HST"), emptyHistory);
  EXPECT_EQ(folder.read("KADLEC.HST"), emptyHistory);
  // The subject's own file is VOSS.DAT, yet the empty history goes by the last name stored in it,
  // so none is made under the cover name.
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "VOSS.HST"));
  EXPECT_EQ(folder.read("KEPT.HST"), "\"OLD\"\r\n");
  EXPECT_NE(folder.read("BOTH.HST"), emptyHistory);
}

TEST_F(FolderOfRecords, ManyMoreRecordsThanTheProcessMayOpenFiles) {
  std::string sheet = "File,Last Name,Other 1,Remarks 1\r\n";
  // Each row fills one field of each of the three forms, so 100 subjects make 300 records.
  for (int subject = 0; subject < 100; ++subject) {
    const std::string name = "S" + std::to_string(subject);
    sheet += name + "," + name + ",Y,Z\r\n";
  }
  const std::vector<Subject> subjects = subjectsOfSheet(sheet);
  rlimit limits{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limits), 0);
  rlimit lowered = limits;
  // Only the soft limit is lowered: a process may raise it again up to the untouched hard limit
  // without special rights, which the restore below relies on.
  lowered.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
  try {
    writeSubjects(folder.path(), subjects);
  } catch (const RecordFileFailure& failure) {
    // ADD_FAILURE goes on where FAIL would return, so the old limit is restored before the folder
    // is read and before later tests run.
    ADD_FAILURE() << failure.what();
  }
  setrlimit(RLIMIT_NOFILE, &limits);
  // 300 records and the lock file; a temporary file left over would make the count higher.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 301);
  EXPECT_EQ(folder.read("S99.INV"), "\"\",\"\",\"\",\"Z\",\"\",\"\",\"\",\"\"\r\n");
}

}  // namespace
}  // namespace orx
