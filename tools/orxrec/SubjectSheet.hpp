#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace orx {

// A subject of a data folder: the base name of its record files and the records it has, one place
// for each kind of subjectRecordKinds(), empty where it has no such file. Texts in code page 437.
struct Subject {
  std::string fileName;
  std::vector<std::optional<std::vector<std::string>>> records;
};

// The column of the record files' base name, before the fields of the forms.
inline constexpr std::string_view fileColumnName = "File";

// A sheet that cannot become records, with where: the row (the header is row 1), the line of the
// file it starts on, and the column's letters and, where it has one, its name.
class SheetError : public std::runtime_error {
 public:
  SheetError(std::size_t row, std::size_t line, std::size_t column, std::string_view columnName,
             const std::string& problem);
};

// The header row, then one row per subject: the base name, then the fields of each kind in file
// order, empty where the subject has no such file. UTF-8 CSV.
std::string sheetOfSubjects(std::span<const Subject> subjects);

// The subjects of a CSV sheet, whole or not at all. The header names the columns, in any order and
// in capitals or not; a column left out is empty in every row. A row fills a kind of record when any
// of its fields holds text; a row of empty cells is passed over. The file column may be empty when
// the last name is the file's name. Throws SheetError for a row with another number of fields than
// the header, a name that cannot be a record file's, a name twice, a value that is not UTF-8, has no
// code page 437 form or cannot stand in a record file (a double quote, code 26) or on one line of a
// form (a line break, the glyph of a code the screen acts on), a column the forms
// do not know or named twice, a row that fills no form, and CSV that breaks the format.
std::vector<Subject> subjectsOfSheet(std::string_view csv);

// A record field in UTF-8, and back: the glyphs as their characters, tab, CR and LF as themselves.
std::string sheetText(std::string_view recordText);
// The record text, or what keeps the text from being one.
struct RecordText {
  std::string text;
  std::string problem;
};
RecordText recordTextOfSheet(std::string_view sheetText);

}  // namespace orx
