#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "flow/RecordScreens.hpp"
#include "ScreenChecks.hpp"

// The screens with texts of the user's own: every text where the built-in one stood, in its colours.

namespace orx::testing {
namespace {

// Each letter of a text outside the marks ({NUMBER}, {FILE}) moved one on in the alphabet: a text of
// the same length that differs from the built-in one in every letter.
char rotated(char c) {
  if (c >= 'A' && c <= 'Z') return c == 'Z' ? 'A' : static_cast<char>(c + 1);
  if (c >= 'a' && c <= 'z') return c == 'z' ? 'a' : static_cast<char>(c + 1);
  return c;
}

std::string rotatedText(const std::string& text) {
  std::string result;
  bool inMark = false;
  for (const char c : text) {
    inMark = c == '{' || (inMark && c != '}');
    result.push_back(inMark || c == '}' ? c : rotated(c));
  }
  return result;
}

ScreenTexts rotatedTexts() {
  ScreenTexts texts;
  for (const TextKey& key : textKeys()) texts.*key.text = rotatedText(builtInTexts().*key.text);
  return texts;
}

// A road: where it starts and the keys typed, Enter as "\n"; a one-key answer is a letter with no
// Enter after it.
struct Road {
  const char* name;
  TerminalScreen first;
  std::string keys;
};

std::string repeatedLines(int count, const std::string& text) {
  std::string keys;
  for (int i = 0; i < count; ++i) keys += text + "\n";
  return keys;
}

const std::string lookupDoe = "DOE\nJOHN\n123-45-6789\n";

// The statistics record: the stored name, then values in digits.
std::string statisticsOfDoe() {
  std::vector<std::string> fields(21, "9");
  fields.front() = "DOE";
  return recordLine(fields);
}

// Roads that pass every screen: lookups with the history, another check and the notice, the special
// access with the investigative file and with the alarm, input mode with the alarm data and every
// form, and the title trap's notice.
const std::vector<Road> roads = {
    {"lookup, history, another check, no file, sign-off", TerminalScreen::Start,
     "ORDINARY\n" + lookupDoe + "YY\n1\nNOBODY\nANN\n1\nN\n"},
    {"special access to the investigative file", TerminalScreen::Warning, "7X\n" + lookupDoe + "Y5\nN\n"},
    {"special access to the alarm", TerminalScreen::Warning, "9\n" + lookupDoe + "y6\n"},
    {"input mode", TerminalScreen::Warning,
     "KOBRA\nA\n555-0100\nDENVER, CO\ni\nKOBRA\nP\n" + repeatedLines(22, "ROE") + repeatedLines(15, "ROE") + "Y" +
         repeatedLines(8, "ROE") + "NO\nn\n"},
    {"the notice of a title that cannot be read", TerminalScreen::Start, "\n"},
};

// Runs the road on a fresh rig with these texts; the frames it showed.
std::vector<FrameTrail::Frame> framesOf(const Road& road, const ScreenTexts& texts) {
  TrailRig rig;
  if (road.first == TerminalScreen::Start && road.keys != "\n") {
    rig.directory.write("USR.SCR", std::string("\xFD\x00\xB8\x00\x00\x00\x00", 7));
  }
  rig.directory.write("DOE.DAT", statisticsOfDoe());
  rig.directory.write("DOE.HST", recordLine(std::vector<std::string>(15, "8")));
  rig.directory.write("DOE.INV", recordLine(std::vector<std::string>(8, "7")));
  rig.directory.write("ALARM.DAT", recordLine({"555-0100", "DENVER, CO"}));
  for (const char c : road.keys) c == '\n' ? rig.keys.line("") : rig.keys.type(std::string(1, c));
  Flow flow{rig.console, rig.records, rig.settings, std::chrono::microseconds(500), {}, ErrorTrap::titleTrap, {},
            texts};
  EXPECT_EQ(runFlow(flow, road.first), 0);
  EXPECT_EQ(rig.keys.remaining(), 0u);
  return rig.display.frames;
}

TEST(RenamedTexts, EveryTextStandsWhereTheBuiltInOneStoodInItsColours) {
  const ScreenTexts renamed = rotatedTexts();
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    const std::vector<FrameTrail::Frame> builtIn = framesOf(road, builtInTexts());
    const std::vector<FrameTrail::Frame> own = framesOf(road, renamed);
    ASSERT_EQ(own.size(), builtIn.size());
    int renamedCells = 0;
    for (std::size_t i = 0; i < own.size(); ++i) {
      for (int row = 1; row <= screenRows; ++row) {
        for (int column = 1; column <= screenColumns; ++column) {
          const ScreenCell& was = builtIn[i].grid.at(row, column);
          const ScreenCell& is = own[i].grid.at(row, column);
          const char shown = static_cast<char>(was.character);
          ASSERT_EQ(is.attribute, was.attribute) << "frame " << i << ", row " << row << ", column " << column;
          ASSERT_TRUE(is.character == was.character || static_cast<char>(is.character) == rotated(shown))
              << "frame " << i << ", row " << row << ", column " << column << "\n  built in: ["
              << rowText(builtIn[i].grid, row) << "]\n  renamed:  [" << rowText(own[i].grid, row) << "]";
          if (is.character != was.character) ++renamedCells;
        }
      }
    }
    EXPECT_GT(renamedCells, 0);
  }
}

TEST(RenamedTexts, TheFormsAndTheSignOffShowTheTextsOfTheTable) {
  const ScreenTexts renamed = rotatedTexts();
  const Road road{"history and sign-off", TerminalScreen::Warning,
                  "1\n" + lookupDoe + "YN\n"};
  const std::vector<FrameTrail::Frame> frames = framesOf(road, renamed);
  const auto history = std::find_if(frames.begin(), frames.end(), [&](const FrameTrail::Frame& frame) {
    return rowText(frame.grid, 2, 26, 56) == renamed.historyTitle;
  });
  ASSERT_NE(history, frames.end());
  EXPECT_EQ(rowText(history->grid, 7, 3, 30), renamed.historyMilitary);
  EXPECT_EQ(rowText(history->grid, 19, 3, 8), renamed.historyOther);
  EXPECT_EQ(rowText(frames.back().grid, 2, 1, 50), renamed.carrierLost);
}

TEST(RenamedTexts, CentredTextsKeepTheirCentreAndTheWarningTitleItsUnderline) {
  ScreenTexts texts = builtInTexts();
  texts.bannerAgency = "HARBOR";
  texts.bannerProgram = "RECORDS";
  texts.warningAgency = "H A R B O R";
  texts.warningTitle = "ALERT";
  texts.accessDenied = "DENIED";
  texts.unauthorizedAccess = "INTRUDER";
  const std::vector<FrameTrail::Frame> frames =
      framesOf({"to the alarm", TerminalScreen::Connection, "9\n" + lookupDoe + "Y6\n"}, texts);

  struct Placed {
    int row;
    int column;
    std::string text;
    std::uint8_t attribute;
  };
  // ORVALIS stood at 37 to 43 (centre 40): HARBOR at 37 to 42, half a cell left, as an even length must.
  const std::vector<Placed> expected = {
      {1, 37, "HARBOR", attributeOf(7, 0)},
      {3, 36, "RECORDS", attributeOf(7, 0)},  // DATA ACCESS PROGRAM: 30 to 48, centre 39
      {2, 35, "H A R B O R", attributeOf(14, 4)},  // between the bars: 2 + (78 - 11) / 2
      {5, 37, "ALERT", attributeOf(14, 4)},        // WARNING: 36 to 42, centre 39
      {6, 37, "\xC4\xC4\xC4\xC4\xC4", attributeOf(14, 4)},
      {7, 36, "DENIED", attributeOf(30, 4)},    // ***** ACCESS DENIED *****: 27 to 51, centre 39
      {5, 35, "INTRUDER", attributeOf(30, 4)},  // ****** UNAUTHORIZED ACCESS ******: 23 to 55, centre 39
  };
  for (const Placed& placed : expected) {
    SCOPED_TRACE(placed.text);
    const auto found = std::find_if(frames.begin(), frames.end(), [&](const FrameTrail::Frame& frame) {
      return rowText(frame.grid, placed.row, placed.column, placed.column + static_cast<int>(placed.text.size()) - 1) ==
             placed.text;
    });
    ASSERT_NE(found, frames.end());
    EXPECT_EQ(found->grid.at(placed.row, placed.column).attribute, placed.attribute);
    // Blank on both sides: nothing of a longer built-in text is left over.
    EXPECT_EQ(found->grid.at(placed.row, placed.column - 1).character, ' ');
    EXPECT_EQ(found->grid.at(placed.row, placed.column + static_cast<int>(placed.text.size())).character, ' ');
  }
}

TEST(RenamedTexts, AShorterTextStillCoversTheOneItStandsOver) {
  ScreenTexts texts = builtInTexts();
  texts.scanning = "SEARCHING THE RECORDS OF THE WHOLE AGENCY.............";
  texts.approved = "APPROVED";
  texts.anotherCheckQuestion = "ANOTHER SUBJECT? (Y/N) ";
  texts.signOffRequested = "BYE";
  const std::vector<FrameTrail::Frame> frames =
      framesOf({"approval and sign-off", TerminalScreen::Approval, "NOBODY\nJ\n1\nN\n"}, texts);
  const auto shownAt = [&](int row, const std::string& text) {
    return std::any_of(frames.begin(), frames.end(), [&](const FrameTrail::Frame& frame) {
      return rowText(frame.grid, row) == text + std::string(80 - text.size(), ' ');
    });
  };
  EXPECT_TRUE(shownAt(2, "APPROVED"));
  EXPECT_TRUE(shownAt(23, "BYE"));
}

}  // namespace
}  // namespace orx::testing
