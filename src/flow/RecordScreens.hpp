#pragma once

// The forms of the record screens as data: the template rows each screen draws and the places of
// its values. The screens draw and read from these tables, and the tests build their expected
// screens from them.

#include <array>
#include <span>
#include <string>
#include <vector>

#include "flow/Flow.hpp"

namespace orx {

// A value of the Personal Statistics form: where it stands and which field it shows.
struct StatisticsField {
  int row;
  int column;
  std::string TerminalState::*field;
};

// A value of the history or investigation form, with the foreground it is drawn in.
struct FormPlace {
  int row;
  int column;
  Colour::Number foreground;
};

// Personal Statistics: 23 template rows, drawn from row 1 down (rows 1 to 22 are 81 characters: the
// 81st wraps to column 1 of the next row, where that row's text covers it).
std::vector<std::string> statisticsTemplate(const ScreenTexts& texts = builtInTexts());
// The 22 values in the order of display and entry.
std::span<const StatisticsField> statisticsFields();
// The 21 fields of the statistics record in file order: the form's values without ssn.
std::vector<std::string*> statisticsRecord(TerminalState& state);

// Personal History: 22 template rows of 80 characters; the places of historyLines 1 to 15.
std::vector<std::string> historyTemplate(const ScreenTexts& texts = builtInTexts());
std::span<const FormPlace> historyPlaces();
std::vector<std::string*> historyRecord(TerminalState& state);

// Investigative File: 22 template rows of 80 characters; the places of the eight record fields.
std::vector<std::string> investigationTemplate(const ScreenTexts& texts = builtInTexts());
std::span<const FormPlace> investigationPlaces();
std::vector<std::string*> investigationRecord(TerminalState& state);

// The texts the fields point at, in order (what writeRecord is given).
std::vector<std::string> recordValues(const std::vector<std::string*>& fields);

// Prints each field at its place, in its foreground.
void showFields(Console& console, std::span<const FormPlace> places, const std::vector<std::string*>& fields);
// Takes each field from a line entry at its place, in its foreground; an empty entry included.
void enterFields(Console& console, std::span<const FormPlace> places, const std::vector<std::string*>& fields);

// The one-key wait of a yes/no question: polls until a key comes, storing each key into `key`;
// "Y"/"y" gives true, "N"/"n" false, any other key beeps and the wait goes on. No echo.
bool waitForYesOrNo(Console& console, std::string& key);

}  // namespace orx
