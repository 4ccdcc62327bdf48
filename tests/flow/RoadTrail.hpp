/*
 * Decides whether a run of the flow passed a list of screens in order, from the frames its display
 * kept. Each Seen value but one stands for texts at fixed cells; shows tests a single grid against
 * them, and followed walks the frames once, moving forward in the expected list as marks appear.
 * Frames that match nothing are passed over, so a list may leave screens out.
 */
#pragma once

// The screens a road of the flow passes, told by marks on the frames the display kept.

#include <string>
#include <vector>

#include "ScreenChecks.hpp"

namespace orx::testing {

// What a frame of the display can show.
enum class Seen {
  Warning,
  Scanning,
  Standby,
  Approved,
  SubjectEntry,
  StatisticsShown,
  StatisticsInput,
  HistoryShown,
  HistoryInput,
  SpecialAccess,
  InvestigationShown,
  InvestigationInput,
  AnotherRecord,
  AlarmMenu,
  AlarmEntry,
  IntrusionAlarm,
  NoFile,
  AnotherCheck,
  Verification,
  SignedOff,
  ClearedEnd,
};

// Row and column count from 1. The text has to match to its last cell, trailing spaces and dots
// included.
struct Mark {
  int row;
  int column;
  std::string text;
};

inline std::vector<Mark> marksOf(Seen seen) {
  const Mark statistics{2, 22, "P E R S O N A L   S T A T I S T I C S"};
  const Mark history{2, 26, "P E R S O N A L   H I S T O R Y"};
  const Mark investigation{2, 23, "I N V E S T I G A T I V E   F I L E"};
  const Mark anotherCheck{23, 1, "DO YOU WISH TO RUN ANOTHER CHECK (Y/N)? "};
  switch (seen) {
    case Seen::Warning: return {{20, 11, "ENTER YOUR ACCESS CODE:"}};
    case Seen::Scanning: return {{2, 1, "SCANNING..............."}};
    case Seen::Standby: return {{2, 1, "STANDBY................"}};
    case Seen::Approved: return {{2, 1, "ACCESS APPROVED, STANDBY..............."}};
    case Seen::SubjectEntry: return {{2, 1, "Enter Subjects last name: "}};
    case Seen::StatisticsShown: return {statistics, {23, 3, "Do you require Personal History (Y/N)?"}};
    case Seen::StatisticsInput: return {statistics, {23, 1, "INPUT MODE"}};
    case Seen::HistoryShown: return {history, anotherCheck};
    case Seen::HistoryInput: return {history, {23, 2, "INPUT MODE"}};
    case Seen::SpecialAccess: return {{7, 27, "***** ACCESS DENIED *****"}};
    case Seen::InvestigationShown: return {investigation, anotherCheck};
    case Seen::InvestigationInput: return {investigation, {23, 2, "INPUT MODE"}};
    case Seen::AnotherRecord: return {{23, 2, "WOULD YOU LIKE TO INPUT ANOTHER RECORD (Y/N)? "}};
    case Seen::AlarmMenu: return {{20, 35, "(P)ersonal Data OR (A)Larm Data? "}};
    case Seen::AlarmEntry: return {{1, 1, "Enter Alarm Telephone Number: "}};
    case Seen::IntrusionAlarm: return {{5, 23, "****** UNAUTHORIZED ACCESS ******"}};
    case Seen::NoFile: return {{2, 1, "THIS SUBJECT DOES NOT HAVE AN ORX DATA FILE......."}};
    case Seen::AnotherCheck: return {anotherCheck};
    case Seen::Verification: return {{2, 1, "Requires Access Code Verification: "}};
    case Seen::SignedOff: return {{2, 1, "DATA CARRIER LOST, DISCONNECTING, STANDBY........."}};
    case Seen::ClearedEnd: return {};
  }
  return {};
}

inline bool shows(const CellGrid& grid, Seen seen) {
  // The cleared end has no text to look for, and its empty mark list would match every frame. The
  // whole grid is compared instead with blanks in colour 7 on 0.
  if (seen == Seen::ClearedEnd) return grid == ExpectedScreen(7, 0).grid;
  for (const Mark& mark : marksOf(seen)) {
    // The last column is inclusive: "INPUT MODE" has 10 characters, so at column 2 it ends at 2 +
    // 10 - 1 = 11.
    const int last = mark.column + static_cast<int>(mark.text.size()) - 1;
    if (rowText(grid, mark.row, mark.column, last) != mark.text) return false;
  }
  return true;
}

// How far along `expected` the frames went, each mark found in a later (or the same) frame.
inline std::size_t followed(const std::vector<FrameTrail::Frame>& frames, const std::vector<Seen>& expected) {
  // Counts the marks met so far and is the index of the next one wanted. One frame can move it
  // several steps: HistoryShown and AnotherCheck share the question on row 23, so a single history
  // frame serves both.
  std::size_t reached = 0;
  for (const FrameTrail::Frame& frame : frames) {
    while (reached < expected.size() && shows(frame.grid, expected[reached])) ++reached;
  }
  return reached;
}

}  // namespace orx::testing
