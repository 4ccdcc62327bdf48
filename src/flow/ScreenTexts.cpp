/*
 * Keeps the built-in wording of the screen texts, with the place and greatest width of each, and
 * fills in the marks they contain. The table ties a key to a member of ScreenTexts, and
 * builtInTexts fills one shared object from it at first use. Marks are filled in two stages: the
 * agency's names when the texts are built, the dialled number and the file name when a caller has
 * the actual value. Widths are reckoned with the same centring rule that later places the text, so
 * the two must change together.
 */
#include "flow/ScreenTexts.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "console/AsciiCase.hpp"

namespace orx {

namespace {

// The widest text that stands on `centre` (in half cells) inside columns `first` to `last`.
constexpr int centredBudget(int centre, int first, int last) {
  // Tries each length with the formula of columnCentredOn. For centre 81, 80 characters start at
  // column 1 and end at 80, so a whole row allows 80; inside the frame 78 characters run from 2 to
  // 79, so the answer there is 78. An off-centre text gets less: centre 70 on a whole row allows
  // 69. If no length fits, the result is 0.
  int widest = 0;
  for (int length = 1; length <= last - first + 1; ++length) {
    const int column = (centre - length + 1) / 2;
    // The sign is tested on the undivided number, because integer division rounds towards zero and
    // would turn -1 into column 0. Later lengths overwrite earlier ones, so the longest that fits
    // is kept.
    if (centre - length + 1 >= 0 && column >= first && column + length - 1 <= last) widest = length;
  }
  return widest;
}

// Inside the frame of the warning screen and the forms: columns 2 to 79. A whole row: 1 to 80.
constexpr int inFrame(int centre) { return centredBudget(centre, 2, 79); }
constexpr int onRow(int centre) { return centredBudget(centre, 1, 80); }

using T = ScreenTexts;

// The last value of an entry is the width its place allows, worked out for most centred texts and
// written as a number for the rest. It stops short of what follows: the warning prompt starts at
// column 11 with the code at 35, so 23 characters end at 33 and leave a blank. Prompts typed after
// at column 1 get 79, which keeps a cell for typing. The coordinates themselves live in the
// screens' code, so moving a text there means changing its description and width here.
constexpr TextKey keys[] = {
    {"banner.agency", &T::bannerAgency, "{AGENCY}", "banner, row 1, centred", onRow(centres::bannerAgency)},
    {"banner.program", &T::bannerProgram, "DATA ACCESS PROGRAM", "banner, row 3, centred",
     onRow(centres::bannerProgram)},
    {"banner.authorized", &T::bannerAuthorized, "(AUTHORIZED ACCESS ONLY)", "banner, row 5, centred, blinking",
     onRow(centres::bannerAuthorized)},
    {"connection.dialing", &T::dialing, "DIALING {NUMBER}.............",
     "dialling line, row 7, column 1; {NUMBER} is the number dialled", 80},
    {"connection.carrier", &T::carrierDetected, "Data Carrier Detected...........", "carrier report, row 8, column 1",
     80},
    {"status.standby", &T::standby, "STANDBY................", "status screen before a code, row 2, column 1", 80},
    {"status.scanning", &T::scanning, "SCANNING...............", "status screen after a code, row 2, column 1", 80},

    {"warning.agency", &T::warningAgency, "{A G E N C Y}", "warning screen, row 2, centred between the side bars",
     78},
    {"warning.title", &T::warningTitle, "WARNING", "warning screen, row 5, centred, underlined on row 6",
     inFrame(centres::warningTitle)},
    {"warning.line-1", &T::warningLine1, "You have accessed the {Agency} Data", "warning screen, row 8, column 11",
     69},
    {"warning.line-2", &T::warningLine2, "Computer.", "warning screen, row 9, column 11", 69},
    {"warning.line-3", &T::warningLine3, "Unauthorized access is a criminal offense under Federal",
     "warning screen, row 11, column 11", 69},
    {"warning.line-4", &T::warningLine4, "Statute 23-67890.", "warning screen, row 12, column 11", 69},
    {"warning.line-5", &T::warningLine5, "Access to these files without the express permission of",
     "warning screen, row 14, column 11", 69},
    {"warning.line-6", &T::warningLine6, "the Director, {Agency}, may subject", "warning screen, row 15, column 11", 69},
    {"warning.line-7", &T::warningLine7, "unlawful users to a $10,000.00 Fine, A minimum of three years",
     "warning screen, row 16, column 11", 69},
    {"warning.line-8", &T::warningLine8, "in Federal Prison or Both!", "warning screen, row 17, column 11", 69},
    {"warning.prompt", &T::warningPrompt, "ENTER YOUR ACCESS CODE:",
     "warning screen, row 20, column 11, up to the code at column 35", 23},
    {"approval.approved", &T::approved, "ACCESS APPROVED, STANDBY...............", "approval, row 2, column 1",
     80},

    {"subject.last-name", &T::enterLastName, "Enter Subjects last name: ", "subject lookup, row 2, column 1", 79},
    {"subject.first-name", &T::enterFirstName, "Enter Subjects First Name and MI: ",
     "subject lookup, row 4, column 1", 79},
    {"subject.ssn", &T::enterSsn, "Enter Subjects Social Security Number: ", "subject lookup, row 6, column 1", 79},

    {"statistics.title", &T::statisticsTitle, "P E R S O N A L   S T A T I S T I C S",
     "Personal Statistics, row 2, centred", inFrame(centres::statisticsTitle)},
    {"statistics.subject", &T::statisticsSubject, "SUBJECT:", "Personal Statistics, row 3, column 3", 77},
    {"statistics.last-name", &T::statisticsLastName, "Last Name:", "Personal Statistics, row 4, column 3", 10},
    {"statistics.first-name", &T::statisticsFirstName, "First Name/MI:", "Personal Statistics, row 6, column 3",
     14},
    {"statistics.ssn", &T::statisticsSsn, "SSN:", "Personal Statistics, row 6, column 38", 4},
    {"statistics.birth-date", &T::statisticsBirthDate, "Birth Date:", "Personal Statistics, row 6, column 55", 11},
    {"statistics.aliases", &T::statisticsAliases, "Aliases:", "Personal Statistics, row 8, column 3", 8},
    {"statistics.loyalty-index", &T::statisticsLoyaltyIndex, "Loyalty Index:",
     "Personal Statistics, row 8, column 38", 14},
    {"statistics.rating", &T::statisticsRating, "Rating:", "Personal Statistics, row 8, column 57", 7},
    {"statistics.address", &T::statisticsAddress, "Last Known Address:", "Personal Statistics, row 10, column 3",
     19},
    {"statistics.city", &T::statisticsCity, "City:", "Personal Statistics, row 10, column 48", 5},
    {"statistics.state", &T::statisticsState, "State:", "Personal Statistics, row 10, column 69", 6},
    {"statistics.zip", &T::statisticsZip, "Zip:", "Personal Statistics, row 12, column 3", 4},
    {"statistics.phone", &T::statisticsPhone, "Phone:", "Personal Statistics, row 12, column 15", 6},
    {"statistics.remarks", &T::statisticsRemarks, "Remarks:", "Personal Statistics, row 12, column 37", 8},
    {"statistics.political-affiliation", &T::statisticsPoliticalAffiliation, "Political Affiliation:",
     "Personal Statistics, row 14, column 3", 22},
    {"statistics.activity", &T::statisticsActivity, "Activity:", "Personal Statistics, row 14, column 44", 9},
    {"statistics.sexual-orientation", &T::statisticsSexualOrientation, "Sexual Orientation:",
     "Personal Statistics, row 16, column 3", 19},
    {"statistics.occupation", &T::statisticsOccupation, "Last Known Occupation:",
     "Personal Statistics, row 16, column 39", 22},
    {"statistics.clearance", &T::statisticsClearance, "Security Clearance:", "Personal Statistics, row 18, column 3",
     19},
    {"statistics.clearance-yes", &T::statisticsClearanceYes, "Yes", "Personal Statistics, row 18, column 25", 5},
    {"statistics.clearance-no", &T::statisticsClearanceNo, "No", "Personal Statistics, row 18, column 34", 4},
    {"statistics.level", &T::statisticsLevel, "Level:", "Personal Statistics, row 18, column 39", 6},
    {"statistics.risk-factor", &T::statisticsRiskFactor, "Risk Factor:", "Personal Statistics, row 18, column 57",
     12},
    {"statistics.arrest-record", &T::statisticsArrestRecord, "Arrest Record:",
     "Personal Statistics, row 20, column 3", 14},
    {"statistics.question", &T::statisticsQuestion, "Do you require Personal History (Y/N)?",
     "Personal Statistics, row 23, column 3", 78},
    {"statistics.input-mode", &T::statisticsInputMode, "INPUT MODE", "Personal Statistics, row 23, column 1", 80},

    {"history.title", &T::historyTitle, "P E R S O N A L   H I S T O R Y", "Personal History, row 2, centred",
     inFrame(centres::historyTitle)},
    {"history.subject", &T::historySubject, "SUBJECT:", "Personal History, row 4, column 3", 8},
    {"history.ssn", &T::historySsn, "SSN:", "Personal History, row 4, column 26", 4},
    {"history.military", &T::historyMilitary, "MILITARY BACKGROUND (BRIEF):", "Personal History, row 7, column 3",
     28},
    {"history.employment", &T::historyEmployment, "EMPLOYMENT BACKGROUND (BRIEF):",
     "Personal History, row 10, column 3", 30},
    {"history.marital", &T::historyMarital, "MARITAL BACKGROUND (BRIEF):", "Personal History, row 13, column 3", 27},
    {"history.criminal", &T::historyCriminal, "CRIMINAL BACKGROUND (BRIEF):", "Personal History, row 16, column 3",
     28},
    {"history.other", &T::historyOther, "OTHER:", "Personal History, row 19, column 3", 6},
    {"history.input-mode", &T::historyInputMode, "INPUT MODE", "Personal History, row 23, column 2", 79},
    {"history.create-file", &T::historyCreateFile, "WOULD YOU LIKE TO CREATE AN INVESTIGATIVE FILE (Y/N)?",
     "Personal History in input mode, row 23, column 2", 79},
    {"special.denied", &T::accessDenied, "***** ACCESS DENIED *****", "special access, row 7, centred, blinking",
     onRow(centres::accessDenied)},
    {"special.updating", &T::fileBeingUpdated, "FILE BEING UPDATED", "special access, row 12, centred",
     onRow(centres::fileBeingUpdated)},
    {"special.required", &T::specialCodeRequired, "Special Access Code Required",
     "special access, row 15, centred, blinking", onRow(centres::specialCodeRequired)},
    {"special.prompt", &T::specialCodePrompt, "ENTER SPECIAL ACCESS CODE: ", "special access, row 22, column 2", 78},

    {"investigation.title", &T::investigationTitle, "I N V E S T I G A T I V E   F I L E",
     "Investigative File, row 2, centred", inFrame(centres::investigationTitle)},
    {"investigation.subject", &T::investigationSubject, "SUBJECT:", "Investigative File, row 5, column 3", 8},
    {"investigation.ssn", &T::investigationSsn, "SSN:", "Investigative File, row 5, column 31", 4},
    {"investigation.last-update", &T::investigationLastUpdate, "LAST UPDATE:",
     "Investigative File, row 5, column 57", 12},
    {"investigation.surveillance", &T::investigationSurveillance, "Surviellance Ordered:",
     "Investigative File, row 9, column 3", 22},
    {"investigation.yes", &T::investigationYes, "Yes", "Investigative File, rows 9 and 11, after \"[ ] \"", 4},
    {"investigation.no", &T::investigationNo, "No", "Investigative File, rows 9 and 11, after \"[ ] \"", 3},
    {"investigation.mark", &T::investigationMark, "X", "Investigative File, inside the Yes boxes of rows 9 and 11",
     1},
    {"investigation.by", &T::investigationBy, "By:", "Investigative File, row 9, column 43", 3},
    {"investigation.tap", &T::investigationTap, "Telephone Tap:", "Investigative File, row 11, column 3", 15},
    {"investigation.type", &T::investigationType, "Type:", "Investigative File, row 11, column 37", 5},
    {"investigation.authority", &T::investigationAuthority, "Authority Code: 27A",
     "Investigative File, row 11, column 59", 21},
    {"investigation.other-procedures", &T::investigationOtherProcedures, "Other Procedures:",
     "Investigative File, row 13, column 3", 17},
    {"investigation.remarks", &T::investigationRemarks, "Remarks:", "Investigative File, row 15, column 3", 77},
    {"investigation.input-mode", &T::investigationInputMode, "INPUT MODE", "Investigative File, row 23, column 2",
     79},
    {"investigation.another-record", &T::anotherRecordQuestion, "WOULD YOU LIKE TO INPUT ANOTHER RECORD (Y/N)? ",
     "Investigative File in input mode, row 23, column 2", 78},

    {"check.another", &T::anotherCheckQuestion, "DO YOU WISH TO RUN ANOTHER CHECK (Y/N)? ",
     "another check, row 23, column 1", 79},
    {"check.verification", &T::verificationPrompt, "Requires Access Code Verification: ",
     "verification, row 2, column 1", 79},
    {"signoff.requested", &T::signOffRequested, "SIGN OFF REQUESTED, STANDBY..............",
     "sign-off, row 23, column 1", 80},
    {"signoff.carrier-lost", &T::carrierLost, "DATA CARRIER LOST, DISCONNECTING, STANDBY.........",
     "sign-off, row 2, column 1", 80},
    {"notice.no-file", &T::noFileNotice, "THIS SUBJECT DOES NOT HAVE AN {AGENCY-SHORT} DATA FILE.......",
     "notice after a failed lookup, row 2, column 1", 80},
    {"notice.missing-file", &T::fileMissing, "THE FILE {FILE} IS MISSING, PRESS ENTER ",
     "notice, row 12, column 20 or further left; {FILE} is the file's name", 79},
    {"notice.cannot-read", &T::fileCannotBeRead, "THE FILE {FILE} CANNOT BE READ, PRESS ENTER ",
     "notice, row 12, column 20 or further left; {FILE} is the file's name", 79},
    {"notice.cannot-write", &T::fileCannotBeWritten, "THE FILE {FILE} CANNOT BE WRITTEN, PRESS ENTER ",
     "notice, row 12, column 20 or further left; {FILE} is the file's name", 79},
    {"notice.no-interpreter", &T::interpreterCannotStart, "THE COMMAND INTERPRETER CANNOT BE STARTED, PRESS ENTER ",
     "notice, row 12, column 20 or further left", 79},
    {"notice.out-of-memory", &T::outOfMemory, "OUT OF MEMORY, PRESS ENTER ",
     "notice, row 12, column 20 or further left", 79},
    {"notice.illegal-function", &T::illegalFunctionCall, "ILLEGAL FUNCTION CALL, PRESS ENTER ",
     "notice, row 12, column 20 or further left", 79},

    {"alarm.menu", &T::alarmMenu, "(P)ersonal Data OR (A)Larm Data? ", "input mode, row 20, column 35", 44},
    {"alarm.phone", &T::alarmPhonePrompt, "Enter Alarm Telephone Number: ", "alarm data, row 1, column 1", 79},
    {"alarm.place", &T::alarmPlacePrompt, "Enter The Name of Your City & State: ", "alarm data, row 3, column 1",
     79},
    {"alarm.more", &T::moreDataQuestion, "(I)nput More Data or (E)xit Program: ", "alarm data, row 5, column 1",
     79},
    {"alarm.unauthorized", &T::unauthorizedAccess, "****** UNAUTHORIZED ACCESS ******",
     "intrusion alarm, row 5, centred, blinking", onRow(centres::unauthorizedAccess)},
    {"alarm.traced", &T::phoneTracedTo, "PHONE TRACED TO ",
     "intrusion alarm, row 9, column 25, before the stored number", 43},
    {"alarm.notified", &T::authoritiesNotified, "LOCAL AUTHORITIES NOTIFIED", "intrusion alarm, row 14, column 25",
     56},
    {"alarm.terminated", &T::accessTerminated, "ACCESS BEING TERMINATED", "intrusion alarm, row 22, column 2", 79},
};

}  // namespace

namespace {

// withAgency has no form for this mark or the next and so leaves them in the text, to be replaced
// by withNumber and withFileName.
constexpr std::string_view numberMark = "{NUMBER}";
constexpr std::string_view fileMark = "{FILE}";
// shownWidth counts a number mark as this many characters. withNumber does not shorten what it is
// given, so a longer number would take more room than was reckoned.
constexpr int dialNumberWidth = 13;     // (NNN)NNN-NNNN
// This is the longest name of its form, so a shorter one such as "SMITH.HST", with 9 characters,
// leaves the shown text narrower than reckoned.
constexpr int recordFileNameWidth = 12;  // 8 characters, a dot and 3

// Only a space starts a new word, and all other letters are lowered, so "NORTH-WEST bureau"
// becomes "North-west Bureau".
std::string capitalisedWords(std::string_view name) {
  std::string text;
  bool wordStart = true;
  for (const char c : name) {
    text.push_back(wordStart ? asciiUpperCase(c) : asciiLowerCase(c));
    wordStart = c == ' ';
  }
  return text;
}

// A space in the name is spaced out like any other character, which sets words three blanks apart:
// "AB CD" becomes "A B   C D". A name of n characters grows to 2n - 1, so 39 characters take 77 of
// the 78 columns that the warning screen allows.
std::string spacedCapitals(std::string_view name) {
  std::string text;
  for (const char c : name) {
    if (!text.empty()) text.push_back(' ');
    text.push_back(asciiUpperCase(c));
  }
  return text;
}

// Every `mark` in `text` replaced by `value`.
std::string replaced(std::string_view text, std::string_view mark, std::string_view value) {
  std::string result;
  // The search goes on behind the mark in the source text and does not look at the result, so a
  // value that contains the mark is not expanded again. The mark must not be empty, or the
  // position would stop advancing.
  for (std::size_t at = 0;;) {
    const std::size_t found = text.find(mark, at);
    // When no mark is left, found is npos, and npos - at is at least the length of the rest, so
    // substr takes the whole tail before the loop returns.
    result.append(text.substr(at, found - at));
    if (found == std::string_view::npos) return result;
    result.append(value);
    at = found + mark.size();
  }
}

// Steps over whole marks just as replaced does, so the count agrees with the number of
// replacements that will be made.
int occurrences(std::string_view text, std::string_view mark) {
  int count = 0;
  for (std::size_t at = text.find(mark); at != std::string_view::npos; at = text.find(mark, at + mark.size())) {
    ++count;
  }
  return count;
}

}  // namespace

// The span views a constant table that lasts as long as the program, in the order in which the
// entries are written above.
std::span<const TextKey> textKeys() { return keys; }

// The spelling of the mark chooses the form of the name, and case matters. For an agency named
// "blue office", {AGENCY} gives "BLUE OFFICE", {Agency} gives "Blue Office", and the spaced mark
// gives spaced capitals. {AGENCY-SHORT} takes the separate short name.
std::string withAgency(std::string_view text, const Agency& agency) {
  // One pass, so that a name holding a mark is shown as it is.
  const std::array<std::pair<std::string_view, std::string>, 4> forms{{
      {"{AGENCY}", asciiUpperCase(agency.name)},
      {"{A G E N C Y}", spacedCapitals(agency.name)},
      {"{Agency}", capitalisedWords(agency.name)},
      {"{AGENCY-SHORT}", asciiUpperCase(agency.shortName)},
  }};
  std::string filled;
  for (std::size_t at = 0; at < text.size();) {
    // The order of the forms does not matter, because no mark is the beginning of another:
    // {AGENCY} closes its brace where {AGENCY-SHORT} has a hyphen.
    const auto form = std::find_if(forms.begin(), forms.end(),
                                   [&](const auto& candidate) { return text.substr(at).starts_with(candidate.first); });
    // Text that matches no form is copied one character at a time; this covers lone braces and the
    // {NUMBER} and {FILE} marks.
    if (form == forms.end()) {
      filled.push_back(text[at++]);
      continue;
    }
    filled += form->second;
    at += form->first.size();
  }
  return filled;
}

// Reckons the width after the marks are filled, before the values are known. The missing-file
// notice has 40 characters with its {FILE}; the mark's 6 become 12, so the result is 46. Agency
// marks count at their written length, so the text should have been through withAgency first.
int shownWidth(std::string_view text) {
  const int numbers = occurrences(text, numberMark);
  const int files = occurrences(text, fileMark);
  return static_cast<int>(text.size()) + numbers * (dialNumberWidth - static_cast<int>(numberMark.size())) +
         files * (recordFileNameWidth - static_cast<int>(fileMark.size()));
}

// Replaces each {NUMBER} in the text; a text without the mark comes back unchanged. withFileName
// does the same for {FILE}.
std::string withNumber(std::string_view text, std::string_view number) { return replaced(text, numberMark, number); }

std::string withFileName(std::string_view text, std::string_view fileName) {
  return replaced(text, fileMark, fileName);
}

// Built at the first call and shared by later ones; the language guarantees a single
// initialisation even when threads arrive together. The reference stays valid for the program's
// life, and a caller who wants other wording has to change a copy.
const ScreenTexts& builtInTexts() {
  static const ScreenTexts texts = [] {
    ScreenTexts built;
    // The entry's pointer to member selects which text to fill, so a new text needs only its
    // member and a table entry. Without an entry the member keeps its default. Agency{} supplies
    // the default names.
    for (const TextKey& key : keys) built.*key.text = withAgency(key.builtIn, Agency{});
    return built;
  }();
  return texts;
}

// The centre is counted in half cells, as the sum of the first and last column. For centre 81, 24
// characters start at 29 and end at 52, which is exact; 25 characters start at 28 and end at 52,
// half a cell to the left. A text too wide for its centre is held at column 1 and runs on to the
// right.
int columnCentredOn(int centre, std::string_view text) {
  return std::max(1, (centre - static_cast<int>(text.size()) + 1) / 2);
}

// Shares out the 78 cells from column 2 to 79, with an odd cell going to the right. A text of 27
// characters leaves 51, of which 25 stand on the left, so it starts at column 27. One of 78 or
// more starts at column 2.
int columnCentredInFrame(std::string_view text) { return 2 + std::max(0, 78 - static_cast<int>(text.size())) / 2; }

}  // namespace orx
