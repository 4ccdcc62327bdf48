// The real binary on a pseudo-terminal: a lookup in display mode, an input-mode pass, and alarm data
// entered in one run and shown by the intrusion alarm of the next.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ConcurrentSessions.hpp"
#include "PtySession.hpp"
#include "SubjectDataDirectory.hpp"
#include "support/TempDirectory.hpp"

namespace orx::testing {
namespace {

using namespace std::chrono_literals;

// The program with fast tones, no sound, and pauses short but long enough for the alarm screen to
// stand before the end clears it.
PtyLaunch launchIn(const TempDirectory& directory) {
  // The third member is the directory the program runs in, so it finds and leaves its data files
  // there; the empty last one changes no environment variables.
  return {ORXTERM_BINARY, {"--pass-delay", "100", "--tempo", "100", "--sound", "none"}, directory.path(), {}};
}

class RecordScreensEndToEnd : public ::testing::Test {
 protected:
  // A fatal assertion returns from this function alone, not from the test that called it. A caller
  // that must stop at a missing prompt wraps the call in ASSERT_NO_FATAL_FAILURE.
  static void waitFor(PtySession& session, std::string_view text) {
    ASSERT_TRUE(session.waitForText(text, 20s)) << "never shown: " << text << "\n" << session.screenText();
  }
  // Waits for `text`, then types `keys`.
  static void answer(PtySession& session, std::string_view text, std::string_view keys) {
    waitFor(session, text);
    session.write(keys);
  }
  // The access code, then the subject's three prompts, up to the statistics screen's question.
  static void lookUp(PtySession& session, std::string_view accessCode, std::string_view lastName,
                     std::string_view ssn) {
    // The carriage return is the Enter key. Waiting for a prompt before typing its answer keeps
    // the keys in step with the program.
    answer(session, "ENTER YOUR ACCESS CODE:", std::string(accessCode) + "\r");
    answer(session, "Enter Subjects last name:", std::string(lastName) + "\r");
    answer(session, "Enter Subjects First Name and MI:", "JOHNNY\r");
    answer(session, "Enter Subjects Social Security Number:", std::string(ssn) + "\r");
    waitFor(session, "Do you require Personal History (Y/N)?");
  }
  // Rows count from 1, as do the rows and columns of `cell`.
  static bool rowHas(const PtySession& session, int row, std::string_view text) {
    return session.rowText(row).find(text) != std::string::npos;
  }
  // The colour pairs of the statistics form: labels bright white, values light green, both on blue.
  static bool onBlue(const VTermScreenCell& cell) {
    // Limits rather than exact values let different shades of a palette pass: a blue of 0, 0, 170
    // is well inside them.
    return cell.bg.rgb.blue > 100 && cell.bg.rgb.red < 64 && cell.bg.rgb.green < 64;
  }
  static bool isBrightWhiteOnBlue(const VTermScreenCell& cell) {
    return onBlue(cell) && cell.fg.rgb.red > 200 && cell.fg.rgb.green > 200 && cell.fg.rgb.blue > 200;
  }
  static bool isLightGreenOnBlue(const VTermScreenCell& cell) {
    return onBlue(cell) && cell.fg.rgb.green > 200 && cell.fg.rgb.red < 128 && cell.fg.rgb.blue < 128;
  }
};

TEST_F(RecordScreensEndToEnd, LookupInDisplayModeToTheSignOff) {
  SubjectDataDirectory directory;
  PtySession session(launchIn(directory));
  ASSERT_NO_FATAL_FAILURE(lookUp(session, "ORDINARY", "doe", "123-45-6789"));
  EXPECT_TRUE(rowHas(session, 2, "P E R S O N A L   S T A T I S T I C S"));
  EXPECT_TRUE(rowHas(session, 4, "Last Name: DOE"));
  // The first name typed was JOHNNY, so JOHN Q comes from the stored record and not from the keys.
  EXPECT_TRUE(rowHas(session, 6, "First Name/MI: JOHN Q"));
  EXPECT_TRUE(rowHas(session, 6, "SSN: 123-45-6789"));
  EXPECT_TRUE(rowHas(session, 20, "Arrest Record: NO ARRESTS"));
  EXPECT_TRUE(isBrightWhiteOnBlue(session.cell(4, 3)));
  // The label starts in column 3 and "Last Name: " is 11 characters long, so its value starts in
  // column 14; on row 20 the 15 characters of "Arrest Record: " put the value in column 18.
  EXPECT_TRUE(isLightGreenOnBlue(session.cell(4, 14)));
  EXPECT_TRUE(isLightGreenOnBlue(session.cell(20, 18)));
  session.write("Y");

  answer(session, "DO YOU WISH TO RUN ANOTHER CHECK (Y/N)?", "N\r");
  EXPECT_TRUE(rowHas(session, 2, "P E R S O N A L   H I S T O R Y"));
  EXPECT_TRUE(rowHas(session, 4, "SUBJECT: DOE"));
  EXPECT_TRUE(rowHas(session, 7, "MILITARY BACKGROUND (BRIEF): ARMY 1968-72"));
  EXPECT_TRUE(rowHas(session, 21, "KNOWN"));

  EXPECT_TRUE(session.waitForText("DATA CARRIER LOST, DISCONNECTING, STANDBY.........", 20s));
  EXPECT_EQ(session.waitForExit(20s), 0);
}

TEST_F(RecordScreensEndToEnd, InputModePassWritesTheThreeFiles) {
  SubjectDataDirectory directory;
  PtySession session(launchIn(directory));
  answer(session, "ENTER YOUR ACCESS CODE:", "KOBRA\r");
  answer(session, "(P)ersonal Data OR (A)Larm Data?", "P\r");
  waitFor(session, "INPUT MODE");
  std::string entries = "ROE\r";
  // The entries are typed ahead in one write: ROE and S2 to S21, 21 in all. The number in an entry
  // is its place in the order, so a value on the screen or in a file tells which prompt took it.
  for (int i = 2; i <= 21; ++i) entries += "S" + std::to_string(i) + "\r";
  session.write(entries);
  // The entries stand at their places, and the label hides the Personal History question.
  waitFor(session, "Risk Factor: S21");
  EXPECT_TRUE(rowHas(session, 4, "Last Name: ROE"));
  EXPECT_TRUE(rowHas(session, 6, "First Name/MI: S2"));
  EXPECT_TRUE(rowHas(session, 6, "SSN: S3"));
  EXPECT_EQ(session.rowText(23).substr(0, 11), "INPUT MODE ");
  EXPECT_FALSE(rowHas(session, 23, "Personal History"));
  // The 22nd entry is held back until here, because it completes the form and the checks above
  // need the form still on the screen.
  session.write("S22\r");

  waitFor(session, "P E R S O N A L   H I S T O R Y");
  std::string history;
  // Fifteen lines fill rows 7 to 21, which is why H1 is looked for on the first of them and H15 on
  // the last.
  for (int i = 1; i <= 15; ++i) history += "H" + std::to_string(i) + "\r";
  session.write(history);
  answer(session, "WOULD YOU LIKE TO CREATE AN INVESTIGATIVE FILE (Y/N)?", "Y");
  EXPECT_TRUE(rowHas(session, 4, "SUBJECT: ROE"));
  EXPECT_TRUE(rowHas(session, 4, "SSN: S3"));
  EXPECT_TRUE(rowHas(session, 7, "MILITARY BACKGROUND (BRIEF): H1"));
  EXPECT_TRUE(rowHas(session, 21, "H15"));

  waitFor(session, "I N V E S T I G A T I V E   F I L E");
  std::string investigation;
  for (int i = 1; i <= 8; ++i) investigation += "I" + std::to_string(i) + "\r";
  session.write(investigation);
  waitFor(session, "WOULD YOU LIKE TO INPUT ANOTHER RECORD (Y/N)?");
  EXPECT_TRUE(rowHas(session, 5, "SUBJECT: ROE"));
  // The keys typed were I1 to I8, so the X marks are the program's own.
  EXPECT_TRUE(rowHas(session, 9, "[X] Yes"));
  EXPECT_TRUE(rowHas(session, 9, "By: I1"));
  EXPECT_TRUE(rowHas(session, 11, "[X] Yes"));
  EXPECT_TRUE(rowHas(session, 21, "I8"));
  session.write("N\r");
  EXPECT_EQ(session.waitForExit(20s), 0);

  std::vector<std::string> statistics = {"ROE", "S2"};
  // S3, the SSN, is left out: it appears on the screens, but the statistics file goes from S2 to
  // S4, so 22 entries give 21 fields.
  for (int i = 4; i <= 22; ++i) statistics.push_back("S" + std::to_string(i));
  std::vector<std::string> lines;
  for (int i = 1; i <= 15; ++i) lines.push_back("H" + std::to_string(i));
  std::vector<std::string> fields;
  for (int i = 1; i <= 8; ++i) fields.push_back("I" + std::to_string(i));
  EXPECT_EQ(directory.read("ROE.DAT"), recordLine(statistics));
  EXPECT_EQ(directory.read("ROE.HST"), recordLine(lines));
  EXPECT_EQ(directory.read("ROE.INV"), recordLine(fields));
}

TEST_F(RecordScreensEndToEnd, AlarmDataOfOneRunIsTracedInTheNext) {
  SubjectDataDirectory directory;
  {
    // The block ends the first session before the second starts, so the alarm data can reach the
    // second run through the shared directory alone.
    PtySession session(launchIn(directory));
    // The code in mixed case and the choice in lower case must be taken just as the capitals of
    // the test above are.
    answer(session, "ENTER YOUR ACCESS CODE:", "Kobra\r");
    answer(session, "(P)ersonal Data OR (A)Larm Data?", "a\r");
    answer(session, "Enter Alarm Telephone Number:", "(303)555-0199\r");
    answer(session, "Enter The Name of Your City & State:", "DENVER, CO\r");
    answer(session, "(I)nput More Data or (E)xit Program:", "E\r");
    EXPECT_EQ(session.waitForExit(20s), 0);
  }
  EXPECT_EQ(directory.read("ALARM.DAT"), recordLine({"(303)555-0199", "DENVER, CO"}));

  PtySession session(launchIn(directory));
  // Unlike ORDINARY, the code 9 leads from the Personal History question to a second code prompt,
  // and 8 typed there brings up the alarm.
  ASSERT_NO_FATAL_FAILURE(lookUp(session, "9", "DOE", "1"));
  session.write("Y");
  answer(session, "ENTER SPECIAL ACCESS CODE:", "8\r");
  ASSERT_TRUE(session.waitForText("LOCAL AUTHORITIES NOTIFIED", 20s)) << session.screenText();
  EXPECT_TRUE(rowHas(session, 5, "****** UNAUTHORIZED ACCESS ******"));
  EXPECT_TRUE(rowHas(session, 9, "PHONE TRACED TO (303)555-0199"));
  EXPECT_TRUE(rowHas(session, 11, "DENVER, CO"));
  EXPECT_TRUE(rowHas(session, 22, "ACCESS BEING TERMINATED"));
  EXPECT_EQ(session.waitForExit(20s), 0);
}

}  // namespace
}  // namespace orx::testing
