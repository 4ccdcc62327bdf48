#pragma once

// The fixed texts of the screens as data: what each screen writes besides the values of the run. The
// built-in set tells the terminal's own story; a show file gives another (see the show reader). The
// screens take every fixed text from here and never from a file.

#include <span>
#include <string>
#include <string_view>

namespace orx {

// Every fixed text, as code page 437 bytes, with the agency's name already filled in. Two marks stay
// for the screens to fill: {NUMBER} in the dialling line and {FILE} in the notices that name a file.
struct ScreenTexts {
  // The banner and the connection.
  std::string bannerAgency, bannerProgram, bannerAuthorized;
  std::string dialing, carrierDetected, standby, scanning;
  // The warning screen.
  std::string warningAgency, warningTitle;
  std::string warningLine1, warningLine2, warningLine3, warningLine4, warningLine5, warningLine6, warningLine7,
      warningLine8;
  std::string warningPrompt;
  std::string approved;
  // The subject lookup.
  std::string enterLastName, enterFirstName, enterSsn;
  // Personal Statistics.
  std::string statisticsTitle, statisticsSubject, statisticsLastName, statisticsFirstName, statisticsSsn,
      statisticsBirthDate, statisticsAliases, statisticsLoyaltyIndex, statisticsRating, statisticsAddress,
      statisticsCity, statisticsState, statisticsZip, statisticsPhone, statisticsRemarks,
      statisticsPoliticalAffiliation, statisticsActivity, statisticsSexualOrientation, statisticsOccupation,
      statisticsClearance, statisticsClearanceYes, statisticsClearanceNo, statisticsLevel, statisticsRiskFactor,
      statisticsArrestRecord, statisticsQuestion, statisticsInputMode;
  // Personal History and the special-access screen.
  std::string historyTitle, historySubject, historySsn, historyMilitary, historyEmployment, historyMarital,
      historyCriminal, historyOther, historyInputMode, historyCreateFile;
  std::string accessDenied, fileBeingUpdated, specialCodeRequired, specialCodePrompt;
  // The Investigative File.
  std::string investigationTitle, investigationSubject, investigationSsn, investigationLastUpdate,
      investigationSurveillance, investigationYes, investigationNo, investigationMark, investigationBy, investigationTap,
      investigationType, investigationAuthority, investigationOtherProcedures, investigationRemarks,
      investigationInputMode, anotherRecordQuestion;
  // The questions, the sign-off and the notices.
  std::string anotherCheckQuestion, verificationPrompt, signOffRequested, carrierLost;
  std::string noFileNotice, fileMissing, fileCannotBeRead, fileCannotBeWritten, interpreterCannotStart,
      outOfMemory, illegalFunctionCall;
  // Input mode's alarm data and the intrusion alarm.
  std::string alarmMenu, alarmPhonePrompt, alarmPlacePrompt, moreDataQuestion;
  std::string unauthorizedAccess, phoneTracedTo, authoritiesNotified, accessTerminated;
};

// One fixed text: its key in a show file, its place in ScreenTexts, its built-in value (UTF-8, naming
// the agency through the marks below), where it stands, and the cells it may take there: the width up
// to the next text, the frame or the row's end (for a centred text, the widest that stays inside
// them on the same centre).
struct TextKey {
  std::string_view key;
  std::string ScreenTexts::*text;
  std::string_view builtIn;
  std::string_view place;
  int budget;
};

// Every fixed text, screen by screen in the order of the run.
std::span<const TextKey> textKeys();

// The agency's name as a text names it: {AGENCY} in capitals, {A G E N C Y} in capitals with a space
// between letters, {Agency} with each word capitalised, {AGENCY-SHORT} the short name in capitals.
// Both names are code page 437 bytes; only the letters a to z change case.
struct Agency {
  std::string name = "ORVALIS";
  std::string shortName = "ORX";
};
std::string withAgency(std::string_view text, const Agency& agency);

// The cells a text takes on the screen: {NUMBER} counts as the 13 characters of a dial number and
// {FILE} as the 12 of the longest record file name.
int shownWidth(std::string_view text);

// Fills in {NUMBER} or {FILE}.
std::string withNumber(std::string_view text, std::string_view number);
std::string withFileName(std::string_view text, std::string_view fileName);

// The built-in texts, with the built-in agency.
const ScreenTexts& builtInTexts();

// The centre of a text at `column`, `length` characters long, in half cells (so that a text of even
// length has one too), and the column that puts a text on it: a text whose length differs from the
// built-in one by an odd number stands half a cell to the left of it.
constexpr int centreOf(int column, int length) { return 2 * column + length - 1; }
int columnCentredOn(int centre, std::string_view text);

// The centres of the centred texts, taken from the built-in ones.
namespace centres {
inline constexpr int bannerAgency = centreOf(37, 7);
inline constexpr int bannerProgram = centreOf(30, 19);
inline constexpr int bannerAuthorized = centreOf(28, 24);
inline constexpr int warningTitle = centreOf(36, 7);
inline constexpr int statisticsTitle = centreOf(22, 37);
inline constexpr int historyTitle = centreOf(26, 31);
inline constexpr int investigationTitle = centreOf(23, 35);
inline constexpr int accessDenied = centreOf(27, 25);
inline constexpr int fileBeingUpdated = centreOf(30, 18);
inline constexpr int specialCodeRequired = centreOf(25, 28);
inline constexpr int unauthorizedAccess = centreOf(23, 33);
}  // namespace centres

// The spaced agency name of the warning screen is centred between the frame's side bars.
int columnCentredInFrame(std::string_view text);

}  // namespace orx
