#pragma once

#include <cstddef>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace orx {

// One row of a CSV file: its fields, and the line of the file it starts on (the first is 1).
struct CsvRow {
  std::vector<std::string> fields;
  std::size_t line;
};

// CSV text that breaks the format, with where: the row (the first is 1), the line it starts on, and
// the field (the first is 0).
class CsvError : public std::runtime_error {
 public:
  CsvError(std::size_t row, std::size_t line, std::size_t field, const std::string& problem);
  std::size_t row() const { return row_; }
  std::size_t line() const { return line_; }
  std::size_t field() const { return field_; }
  const std::string& problem() const { return problem_; }

 private:
  std::size_t row_;
  std::size_t line_;
  std::size_t field_;
  std::string problem_;
};

// The rows of CSV text as RFC 4180 has it: fields separated by commas, rows ended by CR LF (or a bare
// LF or CR, as other programs write them); a field in double quotes may hold commas, line breaks and
// doubled quotes. A UTF-8 byte order mark at the start is skipped, the line end after the last row
// starts no further row, and the fields' bytes are handed on as they are. Throws CsvError for a
// quoted field that is never closed or is followed by anything but a comma or a line end.
std::vector<CsvRow> readCsv(std::string_view text);

// One row as CSV, ended by CR LF. A field is quoted when it holds a comma, a double quote (doubled),
// a line break, or starts with a byte order mark or starts or ends with a blank that a spreadsheet
// might trim.
std::string csvRow(std::span<const std::string> fields);

// The spreadsheet's name of the column of a field: A for the first, then B ... Z, AA, AB ...
std::string columnLetters(std::size_t field);

}  // namespace orx
