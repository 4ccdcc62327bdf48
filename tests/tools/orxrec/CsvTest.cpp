/*
 * Checks the reading and writing of CSV text, mostly from tables of cases. Good texts are compared
 * by their fields and by the line each row starts on, broken ones by the whole message of the
 * CsvError. A written row is also read back, so that the quoting of csvRow and the parsing of
 * readCsv are held to the same rules.
 */
#include "Csv.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orx {
namespace {

using Fields = std::vector<std::string>;

struct CsvCase {
  const char* name;
  std::string text;
  std::vector<Fields> fields;
  std::vector<std::size_t> lines;  // where each row starts
};

class ReadCsv : public ::testing::TestWithParam<CsvCase> {};

TEST_P(ReadCsv, GivesTheRowsAndTheLinesTheyStartOn) {
  const std::vector<CsvRow> rows = readCsv(GetParam().text);
  std::vector<Fields> fields;
  std::vector<std::size_t> lines;
  for (const CsvRow& row : rows) {
    fields.push_back(row.fields);
    lines.push_back(row.line);
  }
  EXPECT_EQ(fields, GetParam().fields);
  EXPECT_EQ(lines, GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ReadCsv,
    ::testing::Values(
        CsvCase{"RowsEndedByCrLf", "a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}, {1, 2}},
        CsvCase{"BareLfAndBareCrEndRowsToo", "a\nb\rc", {{"a"}, {"b"}, {"c"}}, {1, 2, 3}},
        CsvCase{"EmptyFieldsAndAnEmptyLine", ",a,\r\n\r\nb", {{"", "a", ""}, {""}, {"b"}}, {1, 2, 3}},
        CsvCase{"QuotedCommasQuotesAndLineBreaks",
                "\"a, b\",\"say \"\"hi\"\"\",\"one\r\ntwo\nthree\"\r\nnext",
                {{"a, b", "say \"hi\"", "one\r\ntwo\nthree"}, {"next"}},
                {1, 4}},
        CsvCase{"ByteOrderMarkSkippedOnlyAtTheStart", "\xEF\xBB\xBFx,\xEF\xBB\xBFy", {{"x", "\xEF\xBB\xBFy"}}, {1}},
        CsvCase{"QuoteInsideAnUnquotedFieldIsKept", "ab\"c,\"\"", {{"ab\"c", ""}}, {1}},
        CsvCase{"BytesPassThrough", "\xC3\xA9\xFF", {{"\xC3\xA9\xFF"}}, {1}},
        CsvCase{"EmptyText", "", {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct BrokenCsvCase {
  const char* name;
  std::string text;
  const char* message;
};

class BrokenCsv : public ::testing::TestWithParam<BrokenCsvCase> {};

TEST_P(BrokenCsv, NamesTheRowLineAndColumn) {
  try {
    readCsv(GetParam().text);
    // Reached only when readCsv accepts the broken text, which would otherwise pass unnoticed.
    FAIL() << "no error";
  } catch (const CsvError& failure) {
    EXPECT_STREQ(failure.what(), GetParam().message);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, BrokenCsv,
    ::testing::Values(BrokenCsvCase{"QuoteNeverClosed", "a\r\n\"x\"\"\r\ny\"\r\n,\"open\nz",
                                    "row 3 (line 4), column B: a quoted field is never closed"},
                      BrokenCsvCase{"TextAfterTheClosingQuote", "a,b\n1,\"2\"3",
                                    "row 2 (line 2), column B: text after the closing quote of a quoted field"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CsvRow, QuotesOnlyWhatNeedsItAndReadsBackTheSame) {
  const Fields fields{"\xEF\xBB\xBF" "mark", "plain", "a,b", "say \"x\"", "two\nlines", " lead", "trail\t", "", "\xE2\x95\x90"};
  const std::string row = csvRow(fields);
  // The leading mark is quoted because readCsv drops a bare one at the start of a text. Blanks at
  // either end are quoted too, while the empty field and the UTF-8 glyph stand bare.
  EXPECT_EQ(row, "\"\xEF\xBB\xBF" "mark\",plain,\"a,b\",\"say \"\"x\"\"\",\"two\nlines\",\" lead\",\"trail\t\",,\xE2\x95\x90\r\n");
  const std::vector<CsvRow> rows = readCsv(row);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows.front().fields, fields);
}

TEST(ColumnLetters, CountLikeASpreadsheet) {
  EXPECT_EQ(columnLetters(0), "A");
  EXPECT_EQ(columnLetters(25), "Z");
  EXPECT_EQ(columnLetters(26), "AA");
  // There is no zero digit: 44 is 26 + 18, which gives A and then S, the letter at index 18.
  EXPECT_EQ(columnLetters(44), "AS");
  EXPECT_EQ(columnLetters(701), "ZZ");
  EXPECT_EQ(columnLetters(702), "AAA");
}

}  // namespace
}  // namespace orx
