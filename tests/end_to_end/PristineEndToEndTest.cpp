/*
 * Drives the real binary on a pseudo-terminal and checks what --pristine does to the files in its
 * data folder. One test types its way through a looping round, dirties the records and compares
 * the folder with the pristine one at the start and again when the next round begins. The other
 * starts the program on unusable folders and expects it to end with nothing changed. Keys are sent
 * after a wait for the prompt they answer, and files are compared once a prompt shows that the
 * copying must be over.
 */
#include <gtest/gtest.h>

#include <csignal>

#include <chrono>
#include <string>
#include <thread>

#include "PtySession.hpp"
#include "support/TempDirectory.hpp"

// --pristine: every round of a kiosk starts on the records of the pristine folder.

namespace orx::testing {
namespace {

using namespace std::chrono_literals;

// A title image of no cells: the run goes on over a blank screen.
const std::string emptyTitle("\xFD\x00\xB8\x00\x00\x00\x00", 7);
// Bounds a single wait, not a whole test. The waits end as soon as their condition holds, so a
// generous value costs time only on failure.
constexpr auto screenTimeout = 20s;

// Waits until the file holds `text` somewhere (a round's write lands a moment after its last key).
bool waitForFileText(const TempDirectory& directory, const std::string& name, const std::string& text) {
  for (auto deadline = std::chrono::steady_clock::now() + screenTimeout; std::chrono::steady_clock::now() < deadline;) {
    // The file may not have been created yet, so existence is asked before reading; a file without
    // the text just means another try.
    if (directory.exists(name) && directory.read(name).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

TEST(PristineEndToEnd, EveryLoopRoundStartsOnThePristineRecords) {
  TempDirectory pristine;
  // DOE.DAT differs between the folders and must be replaced, ALARM.DAT is missing from the data
  // folder and must be added, and README.TXT must not be copied.
  pristine.write("DOE.DAT", "\"DOE\",\"JOHN\"\r\n");
  pristine.write("ALARM.DAT", "\"(410)555-0116\",\"BRANDT FALLS, MD\"\r\n");
  pristine.write("README.TXT", "not a record");
  TempDirectory data;
  data.write("USR.SCR", emptyTitle);
  data.write("DOE.DAT", "\"DOE\",\"CHANGED\"\r\n");
  // A record with no pristine counterpart has to go, while the notes below, being no record, have
  // to stay.
  data.write("STALE.HST", "\"LEFT OVER\"\r\n");
  data.write("NOTES.TXT", "the operator's own");

  PtySession session({ORXTERM_BINARY, {"--fast", "--loop", "--pristine", pristine.path().string()}, data.path(), {}});
  ASSERT_TRUE(session.waitForText("ENTER YOUR ACCESS CODE:", screenTimeout)) << session.screenText();
  EXPECT_EQ(data.read("DOE.DAT"), pristine.read("DOE.DAT"));
  EXPECT_EQ(data.read("ALARM.DAT"), pristine.read("ALARM.DAT"));
  EXPECT_FALSE(data.exists("STALE.HST"));
  EXPECT_FALSE(data.exists("README.TXT"));

  // The first group writes in input mode: the alarm data, then a subject of its own.
  session.write("KOBRA\r");
  ASSERT_TRUE(session.waitForText("(P)ersonal Data OR (A)Larm Data?", screenTimeout)) << session.screenText();
  session.write("A\r");
  ASSERT_TRUE(session.waitForText("Enter Alarm Telephone Number:", screenTimeout)) << session.screenText();
  session.write("(999)555-0000\rNOWHERE\rI\r");
  // Proves that the round really changed ALARM.DAT; without this the later comparison with the
  // pristine copy could pass with nothing ever written.
  ASSERT_TRUE(waitForFileText(data, "ALARM.DAT", "NOWHERE"));
  ASSERT_TRUE(session.waitForText("ENTER YOUR ACCESS CODE:", screenTimeout)) << session.screenText();
  session.write("KOBRA\r");
  ASSERT_TRUE(session.waitForText("(P)ersonal Data OR (A)Larm Data?", screenTimeout)) << session.screenText();
  session.write("P\r");
  ASSERT_TRUE(session.waitForText("P E R S O N A L   S T A T I S T I C S", screenTimeout)) << session.screenText();
  std::string statistics = "NEW\r";
  // NEW and 21 times V make 22 answers. The first one names the subject's files, NEW.DAT and
  // NEW.HST.
  for (int field = 2; field <= 22; ++field) statistics += "V\r";
  session.write(statistics);
  ASSERT_TRUE(session.waitForText("P E R S O N A L   H I S T O R Y", screenTimeout)) << session.screenText();
  std::string history;
  for (int line = 1; line <= 15; ++line) history += "H\r";
  session.write(history);
  ASSERT_TRUE(session.waitForText("WOULD YOU LIKE TO CREATE AN INVESTIGATIVE FILE (Y/N)?", screenTimeout))
      << session.screenText();
  ASSERT_TRUE(data.exists("NEW.DAT") && data.exists("NEW.HST"));
  session.write("N");  // the end of the round

  // The next group starts on the pristine records again.
  ASSERT_TRUE(session.waitForText("DIALING", screenTimeout)) << session.screenText();
  ASSERT_TRUE(session.waitForText("ENTER YOUR ACCESS CODE:", screenTimeout)) << session.screenText();
  EXPECT_FALSE(data.exists("NEW.DAT"));
  EXPECT_FALSE(data.exists("NEW.HST"));
  EXPECT_EQ(data.read("ALARM.DAT"), pristine.read("ALARM.DAT"));
  EXPECT_EQ(data.read("DOE.DAT"), pristine.read("DOE.DAT"));
  EXPECT_EQ(data.read("USR.SCR"), emptyTitle);
  EXPECT_EQ(data.read("NOTES.TXT"), "the operator's own");
  EXPECT_EQ(pristine.read("ALARM.DAT"), "\"(410)555-0116\",\"BRANDT FALLS, MD\"\r\n");

  session.signal(SIGTERM);
  // With SIGTERM as 15, the expected status is 143.
  EXPECT_EQ(session.waitForExit(screenTimeout), 128 + SIGTERM);
  EXPECT_TRUE(sameModes(session.modesAtStart(), session.modesNow()));
}

TEST(PristineEndToEnd, AFolderThatIsMissingOrHoldsNoRecordIsRefusedAtStart) {
  TempDirectory data;
  data.write("USR.SCR", emptyTitle);
  data.write("DOE.DAT", "\"DOE\",\"KEPT\"\r\n");
  TempDirectory empty;
  // The folder is not literally empty: a file whose name is no record name must not count as one.
  empty.write("notes.dat", "a name no record is stored under");
  struct Case {
    std::string folder;
    std::string message;
  };
  for (const Case& c : {Case{(empty.path() / "missing").string(), "--pristine: cannot read the folder "},
                        Case{empty.path().string(), "the folder holds no record file"}}) {
    SCOPED_TRACE(c.folder);
    PtySession session({ORXTERM_BINARY, {"--fast", "--pristine", c.folder}, data.path(), {}});
    EXPECT_EQ(session.waitForExit(screenTimeout), 2);
    EXPECT_NE(session.output().find(c.message), std::string::npos) << session.output();
    // Escape starts terminal control sequences, so its absence shows that the refusal came before
    // any screen was drawn.
    EXPECT_EQ(session.output().find('\x1b'), std::string::npos) << session.output();
    // A refused folder must not cost the records already in place.
    EXPECT_EQ(data.read("DOE.DAT"), "\"DOE\",\"KEPT\"\r\n");
  }
}

}  // namespace
}  // namespace orx::testing
