/*
 * Turns CSV text into rows of fields and a row of fields back into CSV. readCsv drops a leading
 * byte order mark and has one scanner walk the rest; the scanner's position and line count carry
 * over from row to row, so the rows must be read in order. csvRow doubles and adds the quotes that
 * the scanner takes away, and columnLetters names the column in an error's message.
 */
#include "Csv.hpp"

namespace orx {

namespace {

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

bool endsField(char c) { return c == ',' || c == '\r' || c == '\n'; }

// A byte order mark at the front is quoted too, so that it stays text even at the start of a file.
bool needsQuotes(std::string_view field) {
  if (field.find_first_of(",\"\r\n") != std::string_view::npos || field.starts_with(byteOrderMark)) return true;
  const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
  return !field.empty() && (isBlank(field.front()) || isBlank(field.back()));
}

// Walks the text one field at a time, counting the lines that quoted line breaks span.
class CsvScanner {
 public:
  explicit CsvScanner(std::string_view text) : text_(text) {}

  bool atEnd() const { return at_ == text_.size(); }

  // Needs text left to read: at the end it would still hand back a row with one empty field.
  CsvRow readRow(std::size_t rowNumber) {
    CsvRow row{{}, line_};
    for (;;) {
      row.fields.push_back(readField(rowNumber, row));
      if (!atEnd() && text_[at_] == ',') {
        // The loop goes on even if the comma was the last character, so "a," gives two fields, the
        // second empty.
        ++at_;
        continue;
      }
      takeLineEnd();
      return row;
    }
  }

 private:
  std::string readField(std::size_t rowNumber, const CsvRow& row) {
    std::string field;
    // A quote opens a quoted field only as its first character; further on in an unquoted field it
    // is plain text.
    if (atEnd() || text_[at_] != '"') {
      while (!atEnd() && !endsField(text_[at_])) field.push_back(text_[at_++]);
      return field;
    }
    ++at_;
    for (;;) {
      // The field being read is not in the row yet, so the row's size is its index.
      if (atEnd()) throw CsvError(rowNumber, row.line, row.fields.size(), "a quoted field is never closed");
      const char c = text_[at_++];
      if (c == '"') {
        if (atEnd() || text_[at_] != '"') break;
        ++at_;
      } else if (c == '\n' || (c == '\r' && (atEnd() || text_[at_] != '\n'))) {
        // CR LF counts once, at its LF.
        ++line_;
      }
      field.push_back(c);
    }
    if (!atEnd() && !endsField(text_[at_])) {
      throw CsvError(rowNumber, row.line, row.fields.size(), "text after the closing quote of a quoted field");
    }
    return field;
  }

  void takeLineEnd() {
    if (!atEnd() && text_[at_] == '\r') ++at_;
    if (!atEnd() && text_[at_] == '\n') ++at_;
    ++line_;
  }

  std::string_view text_;
  std::size_t at_ = 0;
  std::size_t line_ = 1;
};

}  // namespace

CsvError::CsvError(std::size_t row, std::size_t line, std::size_t field, const std::string& problem)
    : std::runtime_error("row " + std::to_string(row) + " (line " + std::to_string(line) + "), column " +
                         columnLetters(field) + ": " + problem),
      row_(row),
      line_(line),
      field_(field),
      problem_(problem) {}

std::vector<CsvRow> readCsv(std::string_view text) {
  if (text.starts_with(byteOrderMark)) text.remove_prefix(byteOrderMark.size());
  CsvScanner scanner(text);
  std::vector<CsvRow> rows;
  while (!scanner.atEnd()) rows.push_back(scanner.readRow(rows.size() + 1));
  return rows;
}

std::string csvRow(std::span<const std::string> fields) {
  std::string row;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) row.push_back(',');
    if (!needsQuotes(fields[i])) {
      row += fields[i];
      continue;
    }
    row.push_back('"');
    for (char c : fields[i]) {
      if (c == '"') row.push_back('"');
      row.push_back(c);
    }
    row.push_back('"');
  }
  row += "\r\n";
  return row;
}

std::string columnLetters(std::size_t field) {
  std::string letters;
  // The letters have no zero digit, hence the - 1: field 26 is number 27, which gives A, then 26 /
  // 26 = 1 gives another A: AA.
  for (std::size_t number = field + 1; number > 0; number = (number - 1) / 26) {
    letters.insert(letters.begin(), static_cast<char>('A' + (number - 1) % 26));
  }
  return letters;
}

}  // namespace orx
