/*
 * Plays whole sessions against the flow and checks that they pass the right screens and end
 * cleanly. Each Road joins a first screen, the typed answers and the marks to be met; the one test
 * builds a fresh rig for each road, so no files or state carry over. Files and keys are put in
 * place before runFlow, which returns only when the session is over. followed then measures the
 * kept frames against the trail.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RoadTrail.hpp"
#include "ScreenChecks.hpp"

// The roads of the flow: key scripts run by the driver, and the screens they must pass in order.

namespace orx::testing {
namespace {

// One entry of a script: a line ended by Enter, or one key for a one-key question.
struct Input {
  std::string text;
  // The default lets a bare {"DOE"} mean a line ended by Enter; key() is the way to give a key
  // without Enter.
  bool line = true;
};
Input key(const char* text) { return {text, false}; }

// Answers a whole form with one text: 22 statistics values, 15 history lines or 8 investigation
// fields. After a first line such as A.B, 21 more complete the 22.
std::vector<Input> lines(int count, const std::string& text) { return std::vector<Input>(count, Input{text}); }

// Joins the parts in the order given, so that shared pieces such as lookupDoe can stand between
// answers written in place.
std::vector<Input> script(std::initializer_list<std::vector<Input>> parts) {
  std::vector<Input> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The answers to one subject entry: last name, first name and ssn. DOE matches the record files
// the test writes.
const std::vector<Input> lookupDoe = {{"DOE"}, {"JOHN"}, {"123-45-6789"}};

// alarmFile says whether ALARM.DAT exists for the road. The trail need not name every screen
// passed, only those that matter, in order.
struct Road {
  const char* name;
  TerminalScreen first;
  bool alarmFile;
  std::vector<Input> keys;
  std::vector<Seen> trail;
};

using S = Seen;

// In the first road ORDINARY answers the access code, lookupDoe the subject entry, the single key
// Y asks for the history, and the line N declines another check. In the roads with special access,
// 5 is expected to open the investigation, 6 to set off the alarm, and 9, with no ALARM.DAT, to
// end at the no-file notice.
const std::vector<Road> roads = {
    {"a typical lookup", TerminalScreen::Start, false,
     script({{{"ORDINARY"}}, lookupDoe, {key("Y"), {"N"}}}),
     {S::Standby, S::Warning, S::Scanning, S::Approved, S::SubjectEntry, S::Scanning, S::StatisticsShown,
      S::HistoryShown, S::AnotherCheck, S::SignedOff}},
    {"no history wanted, then an empty verification code", TerminalScreen::Warning, false,
     script({{{"ORDINARY"}}, lookupDoe, {key("n"), {"y"}, {""}}, lookupDoe, {key("N"), {"yes"}}}),
     {S::Warning, S::SubjectEntry, S::StatisticsShown, S::AnotherCheck, S::Verification, S::SubjectEntry, S::Standby,
      S::StatisticsShown, S::AnotherCheck, S::SignedOff}},
    {"the input-mode code as verification code", TerminalScreen::Warning, false,
     script({{{""}}, lookupDoe, {key("N"), {"Y"}, {"KOBRA"}}, lookupDoe, lines(22, "NEW"), lines(15, "NEW"), {key("N")}}),
     {S::Warning, S::Standby, S::SubjectEntry, S::StatisticsShown, S::Verification, S::SubjectEntry, S::Scanning,
      S::StatisticsInput, S::HistoryInput, S::ClearedEnd}},
    {"input mode after a lookup: a refused file name leads to the no-file notice", TerminalScreen::Warning, false,
     script({{{"ORDINARY"}}, lookupDoe, {key("N"), {"Y"}, {"KOBRA"}}, lookupDoe, {{"A.B"}}, lines(21, "NEW"), {{"N"}}}),
     {S::Warning, S::StatisticsShown, S::Verification, S::StatisticsInput, S::NoFile, S::AnotherCheck,
      S::SignedOff}},
    {"a locked code meets the special access, which opens the investigation", TerminalScreen::Warning, false,
     script({{{"ORDINARY"}}, lookupDoe, {key("N"), {"Y"}, {"7X"}}, lookupDoe, {key("Y"), {"5"}, {"N"}}}),
     {S::Warning, S::StatisticsShown, S::Verification, S::StatisticsShown, S::SpecialAccess, S::InvestigationShown,
      S::SignedOff}},
    {"a locked special code sets off the alarm", TerminalScreen::Warning, true,
     script({{{"9"}}, lookupDoe, {key("y"), {"6"}}}),
     {S::Warning, S::StatisticsShown, S::SpecialAccess, S::IntrusionAlarm, S::ClearedEnd}},
    {"the alarm without its file", TerminalScreen::Warning, false,
     script({{{"9"}}, lookupDoe, {key("Y"), {"9"}, {"N"}}}),
     {S::Warning, S::SpecialAccess, S::NoFile, S::AnotherCheck, S::SignedOff}},
    {"a subject without records", TerminalScreen::Warning, false,
     script({{{"ORDINARY"}}, {{"NOBODY"}, {"ANN"}, {"1"}}, {{"N"}}}),
     {S::Warning, S::SubjectEntry, S::NoFile, S::AnotherCheck, S::SignedOff}},
    {"alarm data, then the capitalised code: history in display mode", TerminalScreen::Warning, false,
     script({{{"KOBRA"}, {"A"}, {"555-0100"}, {"DENVER, CO"}, {"i"}, {"Kobra"}, {"P"}}, lines(22, "ROE"), {{"N"}}}),
     {S::Warning, S::AlarmMenu, S::AlarmEntry, S::Warning, S::AlarmMenu, S::StatisticsInput, S::HistoryShown,
      S::SignedOff}},
    {"alarm data, then the end", TerminalScreen::Warning, false,
     script({{{"KOBRA"}, {"a"}, {"555-0100"}, {"DENVER, CO"}, {"E"}}}),
     {S::Warning, S::AlarmMenu, S::AlarmEntry, S::ClearedEnd}},
    {"the input-mode loop", TerminalScreen::Warning, false,
     script({{{"KOBRA"}, {""}}, lines(22, "ONE"), lines(15, "ONE"), {key("Y")}, lines(8, "ONE"), {{"NO"}, {"y"}},
             lines(22, "TWO"), lines(15, "TWO"), {key("y")}, lines(8, "TWO"), {{"n"}}}),
     {S::Warning, S::AlarmMenu, S::StatisticsInput, S::HistoryInput, S::InvestigationInput, S::AnotherRecord,
      S::AnotherRecord, S::StatisticsInput, S::HistoryInput, S::InvestigationInput, S::AnotherRecord, S::ClearedEnd}},
};

TEST(Roads, EachScriptPassesItsScreensInOrder) {
  // The 21 values of a stored record, which has no ssn, unlike the 22 values typed in input mode.
  const std::vector<std::string> statistics = {"DOE", "JOHN Q", "01/02/50", "JD", "7", "A", "12 ELM ST",
                                               "SPRINGFIELD", "IL", "62701", "555-1234", "NONE", "IND", "LOW",
                                               "HET", "CLERK", "X", "", "3", "2", "NONE"};
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    TrailRig rig;
    // The length has to be given: the second byte is zero, and a string built from the bare
    // literal would stop after one byte.
    rig.directory.write("USR.SCR", std::string("\xFD\x00\xB8\x00\x00\x00\x00", 7));
    rig.directory.write("DOE.DAT", recordLine(statistics));
    rig.directory.write("DOE.HST", recordLine(std::vector<std::string>(15, "LINE")));
    rig.directory.write("DOE.INV", recordLine(std::vector<std::string>(8, "FIELD")));
    if (road.alarmFile) rig.directory.write("ALARM.DAT", recordLine({"555-0100", "DENVER, CO"}));
    // All input is queued before the flow starts, since runFlow does not come back to the test
    // between questions.
    for (const Input& input : road.keys) input.line ? rig.keys.line(input.text) : rig.keys.type(input.text);

    // Stays at -1 if runFlow throws, so the status check then fails as well.
    int status = -1;
    EXPECT_NO_THROW(status = runFlow(rig.flow, road.first));
    EXPECT_EQ(status, 0);
    // A key left over means that the session ended, or skipped a question, before the script was
    // used up.
    EXPECT_EQ(rig.keys.remaining(), 0u);
    // The message counts from 1: if 4 marks were met, the fifth entry of the trail is the one
    // missing.
    const std::size_t reached = followed(rig.display.frames, road.trail);
    EXPECT_EQ(reached, road.trail.size()) << "missing from the trail: mark " << reached + 1;
  }
}

}  // namespace
}  // namespace orx::testing
