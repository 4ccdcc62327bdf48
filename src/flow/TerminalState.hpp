#pragma once

#include <array>
#include <string>

namespace orx {

// The run's one record of texts. Empty at start and never cleared: each screen replaces the fields
// it reads or is typed, and a failure keeps whatever was assigned before it.
struct TerminalState {
  std::string accessCode;
  std::string dateStamp;  // MM/DD/YY, made once at start-up

  // Typed at the subject lookup or in input mode.
  std::string lastName;
  std::string firstName;  // never shown, never stored
  std::string ssn;        // shown, never stored

  // The statistics record, items 2 to 21 (item 1 is lastName).
  std::string firstNameMi;
  std::string birthDate;
  std::string aliases;
  std::string loyaltyIndex;
  std::string rating;
  std::string lastKnownAddress;
  std::string city;
  std::string addressState;
  std::string zip;
  std::string phone;
  std::string remarks;
  std::string politicalAffiliation;
  std::string activity;
  std::string sexualOrientation;
  std::string lastKnownOccupation;
  std::string clearanceYes;
  std::string clearanceNo;
  std::string clearanceLevel;
  std::string riskFactor;
  std::string arrestRecord;

  // The history record.
  std::array<std::string, 15> historyLines;

  // The investigation record.
  std::string surveillanceBy;
  std::string tapType;
  std::string otherProcedures;
  std::array<std::string, 5> investigationRemarks;

  // Answers.
  std::string statisticsKey;
  std::string investigationKey;
  std::string specialCode;
  std::string anotherRecordAnswer;
  std::string anotherCheckAnswer;
  std::string alarmMenuAnswer;
  std::string moreDataAnswer;

  // Alarm data: as typed, and as read back from ALARM.DAT.
  std::string alarmPhone;
  std::string alarmPlace;
  std::string tracedPhone;
  std::string tracedPlace;
};

}  // namespace orx
