/*
 * Runs the field reader over byte strings in memory and compares the fields it returns with the
 * expected ones. A table of cases covers quoting, trimming, line ends, dropped bytes and the two
 * ways a file can end, and each row becomes a test with a readable name. A separate test checks
 * how many bytes the reader has taken from its source, which the field values alone would not
 * show.
 */
#include "records/FieldReader.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace orx {
namespace {

using namespace std::string_literals;

struct FieldCase {
  const char* title;
  // A std::string with its own length, so that a case can hold code 0; such a literal needs the s
  // suffix, or it would be cut at that byte.
  std::string bytes;
  std::size_t count;  // fields asked for
  // "ABC" with a count of 2 expects one field: the second request has to report the end, not an
  // empty field.
  std::vector<std::string> fields;  // fields read; fewer than `count` means the next one hit the end
};

class FieldReaderCases : public ::testing::TestWithParam<FieldCase> {};

TEST_P(FieldReaderCases, ReadsTheFields) {
  const FieldCase& c = GetParam();
  MemoryByteSource source(c.bytes);
  FieldReader reader(source);
  std::vector<std::string> read;
  for (std::size_t i = 0; i < c.count; ++i) {
    auto field = reader.readField();
    // An empty result means the end of the data, while an empty field is a value and is kept in
    // the list.
    if (!field) break;
    read.push_back(*field);
  }
  EXPECT_EQ(read, c.fields);
}

// The reader has to return this whole, so it may not cap a field at a shorter length.
const std::string longField(100000, 'x');

// A closing quote ends a field even with no comma after it: "AB"CD" gives AB, and CD" becomes the
// next, unquoted field. Ctrl-Z ends the file, but what was read of the current field still counts.
// Literals are split after \x1a because C and D would otherwise be read as more hex digits.
INSTANTIATE_TEST_SUITE_P(
    Format, FieldReaderCases,
    ::testing::Values(
        FieldCase{"written line", "\"A-1\",\"B, C\"\r\n", 2, {"A-1", "B, C"}},
        FieldCase{"empty quoted fields", "\"\",\"\",\"\"\r\n", 3, {"", "", ""}},
        FieldCase{"spaces and high bytes kept", "\"  a b  \",\"\x80\xff\"\r\n", 2, {"  a b  ", "\x80\xff"}},
        FieldCase{"one field then an empty line", "\"A\"\r\n\r\n", 2, {"A", ""}},
        FieldCase{"unquoted fields trimmed", "SMITH , JOHN\r\n", 2, {"SMITH", "JOHN"}},
        FieldCase{"leading and trailing spaces", "  ABC  ,", 1, {"ABC"}},
        FieldCase{"trailing tab kept, leading tab dropped", "\tAB\t ,X", 2, {"AB\t", "X"}},
        FieldCase{"quote inside an unquoted field", "\"AB\"CD\",\"X\"\r\n", 3, {"AB", "CD\"", "X"}},
        FieldCase{"unquoted text starting with a quote", "\t\"AB\"CD,E", 2, {"AB", "E"}},
        FieldCase{"unquoted text with an open quote", " \tx\"A,B", 2, {"x\"A", "B"}},
        FieldCase{"quoted CR LF kept", "\"A\r\nB\",\"C\"\r\n", 2, {"A\r\nB", "C"}},
        FieldCase{"Ctrl-Z ends the file", "\"A\",\"B\"\x1a,\"C\"\r\n", 3, {"A", "B"}},
        FieldCase{"Ctrl-Z inside a quoted field", "\"AB\x1a" "CD\",\"E\"", 2, {"AB"}},
        FieldCase{"Ctrl-Z inside an unquoted field", "AB\x1a" "CD,E", 2, {"AB"}},
        FieldCase{"empty file", "", 1, {}},
        FieldCase{"only spaces", "     ", 1, {}},
        FieldCase{"end of file before the closing quote", "\"ABC", 2, {"ABC"}},
        FieldCase{"unquoted field up to the end", "ABC", 2, {"ABC"}},
        FieldCase{"spaces before the comma after a quote", "\"A\"   ,\"B\"", 2, {"A", "B"}},
        FieldCase{"lone LF after a quote begins the next field", "\"A\"\n\"B\"", 2, {"A", "B"}},
        FieldCase{"code 0 dropped", "\"A\0B\",C\0D,"s, 2, {"AB", "CD"}},
        FieldCase{"LF and the CR after it dropped", "AB\n\rCD\r\nEF", 2, {"ABCD", "EF"}},
        FieldCase{"a field spread over lines", "\"A\"\r\n\"B\"\r\n\"C\"\r\n", 3, {"A", "B", "C"}},
        FieldCase{"a long field", "\"" + longField + "\"", 1, {longField}}),
    [](const auto& info) {
      // Test names allow no spaces or punctuation, so "empty file" becomes empty_file. The cast is
      // needed because isalnum is undefined for negative values.
      std::string name;
      for (char c : std::string(info.param.title)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

TEST(FieldReader, TakesNoByteBeyondTheLastFieldRead) {
  const std::string bytes = "\"A\",\"B\"\r\n\"C\"";
  MemoryByteSource source(bytes);
  FieldReader reader(source);
  ASSERT_TRUE(reader.readField());
  ASSERT_TRUE(reader.readField());
  // The second field takes its line end with it, CR at 7 and LF at 8, so 9 bytes are gone and the
  // quote that opens C is still unread.
  EXPECT_EQ(source.taken(), bytes.find("\"C"));
}

}  // namespace
}  // namespace orx
