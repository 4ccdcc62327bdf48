/*
 * Turns record fields in code page 437 into a UTF-8 CSV sheet, and such a sheet back into
 * subjects. On the way out a row follows the order of subjectRecordKinds(), and no text is
 * refused. On the way in the CSV is split into rows first, the header row is matched to the field
 * names of the kinds, and a RowReader then uses that match to turn a later row into one Subject. A
 * fault on the way in is thrown as a SheetError that carries its place, so the caller gets the
 * full list or none of it.
 */
#include "SubjectSheet.hpp"

#include <algorithm>
#include <cstdio>
#include <map>

#include "Csv.hpp"
#include "console/AsciiCase.hpp"
#include "console/posix/Cp437.hpp"
#include "console/posix/Utf8.hpp"
#include "records/RecordFileName.hpp"
#include "records/SubjectRecords.hpp"

namespace orx {

namespace {

constexpr std::uint8_t endOfFileCode = 26;
// The codes the console acts on rather than draws: the bell, tab, line feed, home, form feed, carriage
// return and the four cursor moves.
constexpr std::string_view screenControlCodes = "\x07\x09\x0A\x0B\x0C\x0D\x1C\x1D\x1E\x1F";

// Both directions share this test: sheetText copies these bytes unchanged, and recordTextOfSheet
// takes them back after it has turned away quotes and line breaks. Code 127 falls outside, so it
// is written as its glyph.
bool keptAsItIs(std::uint8_t code) {
  return code == '\t' || code == '\n' || code == '\r' || (code >= 0x20 && code < 0x7F);
}

// Pads to at least four hex digits, so the bell character reads U+0007.
std::string codePoint(char32_t character) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(character));
  return text;
}

// Where each field of a kind stands in the sheet: the column, or none when the header leaves it out.
using KindColumns = std::vector<std::optional<std::size_t>>;

// `kinds` runs parallel to subjectRecordKinds(), and each entry runs parallel to that kind's field
// names, so position alone ties a column to a field. `width` is the field count that a row which
// isn't empty must match.
struct Header {
  std::optional<std::size_t> file;
  std::vector<KindColumns> kinds;
  std::size_t width = 0;
  std::vector<std::string> names;  // each column's name as the header writes it
};

// Strips spaces and tabs at the ends only; blanks inside a name stay and count when names are
// compared.
std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return "";
  return std::string(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}

Header readHeader(const CsvRow& row) {
  std::map<std::string, std::size_t> columnOfName;
  for (std::size_t column = 0; column < row.fields.size(); ++column) {
    const std::string name = trimmed(row.fields[column]);
    // A column without a name is let through here; RowReader refuses it only when a row holds a
    // value in it.
    if (name.empty()) continue;
    // The key is the name in capitals, so "File" and "FILE" in two columns clash.
    const auto [named, fresh] = columnOfName.emplace(asciiUpperCase(name), column);
    if (!fresh) {
      throw SheetError(1, row.line, column, name, "the column is named twice (also column " +
                                                      columnLetters(named->second) + ")");
    }
  }
  Header header;
  header.width = row.fields.size();
  header.names.assign(row.fields.begin(), row.fields.end());
  // Taking a name also removes it from the map. Once the file column and all the kinds have taken
  // theirs, whatever is left is a column that no field claims.
  const auto take = [&](std::string_view name) -> std::optional<std::size_t> {
    const auto found = columnOfName.find(asciiUpperCase(name));
    if (found == columnOfName.end()) return std::nullopt;
    const std::size_t column = found->second;
    columnOfName.erase(found);
    return column;
  };
  header.file = take(fileColumnName);
  for (const SubjectRecordKind& kind : subjectRecordKinds()) {
    KindColumns columns;
    for (std::string_view name : kind.fieldNames) columns.push_back(take(name));
    header.kinds.push_back(std::move(columns));
  }
  if (!columnOfName.empty()) {
    // The map is sorted by name, not by position, so the smallest index is searched for in order
    // to report the leftmost unknown column.
    const std::size_t column = std::min_element(columnOfName.begin(), columnOfName.end(), [](auto& a, auto& b) {
                                 return a.second < b.second;
                               })->second;
    const std::string name = trimmed(row.fields[column]);
    // A header that came out as a single field with a semicolon inside, such as "File;Age", points
    // to the wrong delimiter rather than to a misspelt name.
    const bool bySemicolons = row.fields.size() == 1 && name.find(';') != std::string::npos;
    throw SheetError(1, row.line, column, name,
                     bySemicolons ? "no field of the forms has this name: the columns are separated by semicolons; save "
                                    "the sheet with the field delimiter ,"
                                  : "no field of the forms has this name (the names are those orxrec export writes)");
  }
  return header;
}

// Only cells with no characters at all count as empty; a single space makes the row one that must
// be read.
bool isEmptyRow(const CsvRow& row) {
  return std::all_of(row.fields.begin(), row.fields.end(), [](const std::string& field) { return field.empty(); });
}

// One row's subject: the cells turned into record texts, checked.
class RowReader {
 public:
  // The reader keeps references, so the header and the row must outlive it.
  RowReader(const Header& header, const CsvRow& row, std::size_t rowNumber)
      : header_(header), row_(row), rowNumber_(rowNumber) {}

  Subject read() {
    if (row_.fields.size() != header_.width) {
      // Points at the first missing or first surplus cell: with a header of 5, a row of 3 fields
      // gives index 3 and a row of 7 gives index 5. The latter has no header name, which fail()
      // allows for.
      const std::size_t column = std::min(row_.fields.size(), header_.width);
      fail(column, "the row has " + std::to_string(row_.fields.size()) + " fields, the header " +
                       std::to_string(header_.width));
    }
    for (std::size_t column = 0; column < row_.fields.size(); ++column) {
      if (!row_.fields[column].empty() && trimmed(header_.names[column]).empty()) {
        fail(column, "a value in a column without a name");
      }
    }
    Subject subject;
    bool fillsAForm = false;
    for (const KindColumns& kind : header_.kinds) {
      std::vector<std::string> fields;
      bool filled = false;
      for (const std::optional<std::size_t>& column : kind) {
        fields.push_back(column ? text(*column) : std::string());
        filled = filled || !fields.back().empty();
      }
      // A kind without text still gets its place, as nullopt, because later code finds a record by
      // the index of its kind. A filled kind keeps all its fields, the empty ones included, so
      // that each stays at its position.
      subject.records.push_back(filled ? std::optional(std::move(fields)) : std::nullopt);
      fillsAForm = fillsAForm || filled;
    }
    // The name is worked out before the check below, so a row that has neither a name nor a filled
    // form is reported for its missing name.
    subject.fileName = fileName(subject);
    if (!fillsAForm) fail(fileColumn(), "the row fills none of the forms");
    return subject;
  }

  [[noreturn]] void fail(std::size_t column, const std::string& problem) const {
    const std::string name = column < header_.names.size() ? trimmed(header_.names[column]) : "";
    throw SheetError(rowNumber_, row_.line, column, name, problem);
  }

  // The cell that names the record files, both for reading the name and for placing errors about
  // it: the file column if this row fills it, else the first field of the first kind, else
  // whichever column exists to point at.
  std::size_t fileColumn() const {
    if (header_.file && !row_.fields[*header_.file].empty()) return *header_.file;
    return header_.kinds.front().front().value_or(header_.file.value_or(0));
  }

 private:
  std::string text(std::size_t column) const {
    RecordText converted = recordTextOfSheet(row_.fields[column]);
    if (!converted.problem.empty()) fail(column, converted.problem);
    return std::move(converted.text);
  }

  // The file column's name, or else the last name, in capitals as the files are named.
  std::string fileName(const Subject& subject) const {
    const std::size_t column = fileColumn();
    std::string base;
    if (header_.file && !row_.fields[*header_.file].empty()) {
      base = text(*header_.file);
    } else if (subject.records.front()) {
      base = subject.records.front()->front();
    }
    if (base.empty()) fail(column, "no file name: neither this column nor the last name gives one");
    // The extension is added so that the whole file name is checked, and its four characters are
    // cut off again below.
    const std::optional<std::string> formed = formRecordFileName(base + ".DAT");
    if (!formed) {
      fail(column, "\"" + sheetText(base) +
                       "\" cannot name a record file (1 to 8 characters, no dot, none of \" * + , : ; < = > ? [ ] | \\ /)");
    }
    const std::string formedBase = formed->substr(0, formed->size() - 4);
    // Only a row that fills the first kind would write this file, so the same base name passes
    // when just the other kinds are filled.
    if (subject.records.front() && *formed == alarmRecordFileName) {
      fail(column, std::string(alarmRecordFileName) + " holds the alarm record, not a subject's statistics");
    }
    return formedBase;
  }

  const Header& header_;
  const CsvRow& row_;
  std::size_t rowNumber_;
};

}  // namespace

SheetError::SheetError(std::size_t row, std::size_t line, std::size_t column, std::string_view columnName,
                       const std::string& problem)
    : std::runtime_error("row " + std::to_string(row) + " (line " + std::to_string(line) + "), column " +
                         columnLetters(column) + (columnName.empty() ? "" : " \"" + std::string(columnName) + "\"") +
                         ": " + problem) {}

std::string sheetText(std::string_view recordText) {
  std::string text;
  text.reserve(recordText.size());
  for (char byte : recordText) {
    const auto code = static_cast<std::uint8_t>(byte);
    if (keptAsItIs(code)) {
      text.push_back(byte);
    } else {
      text += cp437Utf8(code);
    }
  }
  return text;
}

// Works character by character and stops at the first problem. `text` then holds only the part
// converted so far, so callers must look at `problem` first.
RecordText recordTextOfSheet(std::string_view sheetText) {
  RecordText converted;
  for (std::size_t at = 0; at < sheetText.size();) {
    const Utf8Character decoded = decodeUtf8(sheetText.substr(at));
    if (decoded.status != Utf8Character::Status::complete) {
      converted.problem = "the value is not UTF-8 (byte " + std::to_string(at + 1) + "): save the sheet as CSV in UTF-8";
      return converted;
    }
    at += decoded.length;
    const char32_t character = decoded.character;
    if (character == '"') {
      converted.problem = "a double quote, which a record field cannot hold";
      return converted;
    }
    if (character == '\n' || character == '\r') {
      converted.problem = "a line break, which the form cannot show: a field stands on one line";
      return converted;
    }
    if (character < 0x80 && keptAsItIs(static_cast<std::uint8_t>(character))) {
      converted.text.push_back(static_cast<char>(character));
      continue;
    }
    // A control character below 0x80 is not looked up as a glyph, so a raw U+0007 is refused here,
    // while the bullet U+2022 gets as far as code 7 and is refused further down.
    const std::optional<std::uint8_t> glyph = character < 0x80 ? std::nullopt : cp437GlyphOfCharacter(character);
    if (!glyph) {
      converted.problem = codePoint(character) + " has no code page 437 form";
      return converted;
    }
    if (*glyph == endOfFileCode) {
      converted.problem = codePoint(character) + " is code 26, which ends a record file";
      return converted;
    }
    // A real tab was already accepted above; what is refused here is the drawn glyph that shares
    // its code.
    if (screenControlCodes.find(static_cast<char>(*glyph)) != std::string_view::npos) {
      converted.problem = codePoint(character) + " is code " + std::to_string(*glyph) +
                          ", which the screen takes as a control (a bell, a line break, a cursor move), not a glyph";
      return converted;
    }
    converted.text.push_back(static_cast<char>(*glyph));
  }
  return converted;
}

// Each subject must have a place in `records` for every kind, since they are indexed without a
// check.
std::string sheetOfSubjects(std::span<const Subject> subjects) {
  std::vector<std::string> header{std::string(fileColumnName)};
  for (const SubjectRecordKind& kind : subjectRecordKinds()) header.insert(header.end(), kind.fieldNames.begin(), kind.fieldNames.end());
  std::string sheet = csvRow(header);
  for (const Subject& subject : subjects) {
    std::vector<std::string> row{sheetText(subject.fileName)};
    for (std::size_t kind = 0; kind < subjectRecordKinds().size(); ++kind) {
      const std::size_t count = subjectRecordKinds()[kind].fieldNames.size();
      const std::optional<std::vector<std::string>>& record = subject.records[kind];
      for (std::size_t field = 0; field < count; ++field) {
        // An absent record or one with too few fields is padded with empty cells, which keeps
        // every row as wide as the header.
        row.push_back(record && field < record->size() ? sheetText((*record)[field]) : std::string());
      }
    }
    sheet += csvRow(row);
  }
  return sheet;
}

std::vector<Subject> subjectsOfSheet(std::string_view csv) {
  // A spreadsheet's "Unicode text" is UTF-16, whose every other byte is a NUL in these names.
  if (csv.starts_with("\xFF\xFE") || csv.starts_with("\xFE\xFF") || csv.find('\0') != std::string_view::npos) {
    throw SheetError(1, 1, 0, "", "the sheet is UTF-16 or holds NUL bytes: save it as CSV in UTF-8");
  }
  std::vector<CsvRow> rows;
  try {
    rows = readCsv(csv);
  } catch (const CsvError& failure) {
    throw SheetError(failure.row(), failure.line(), failure.field(), "", failure.problem());
  }
  if (rows.empty()) throw SheetError(1, 1, 0, "", "the sheet is empty: it has no header row");
  const Header header = readHeader(rows.front());
  std::vector<Subject> subjects;
  std::map<std::string, std::size_t> rowOfFile;
  for (std::size_t index = 1; index < rows.size(); ++index) {
    // Skipped before the width check, so a blank line at the end of a sheet does no harm. The
    // index still advances, and later rows keep their own numbers in messages.
    if (isEmptyRow(rows[index])) continue;
    RowReader reader(header, rows[index], index + 1);
    Subject subject = reader.read();
    // Two rows with one base name would write the same files, so the second is refused, even if
    // the two fill different kinds.
    const auto [earlier, fresh] = rowOfFile.emplace(subject.fileName, index + 1);
    if (!fresh) {
      reader.fail(reader.fileColumn(), sheetText(subject.fileName) + " is also the file of row " +
                                           std::to_string(earlier->second));
    }
    subjects.push_back(std::move(subject));
  }
  return subjects;
}

}  // namespace orx
