/*
 * Pins down how a take file becomes a list of answers: what parseTake accepts and converts, how
 * its refusals begin, and that readTakeFile gives the same from disk. Most cases pass the text
 * directly, so the name take.toml only has to come back in the messages. Refusals arrive as
 * ShowFileError, which one helper turns into a string that a table of cases can compare.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flow/Settings.hpp"
#include "show/TakeFile.hpp"
#include "support/TempDirectory.hpp"

namespace orx {
namespace {

// The message of the ShowFileError a take file gives; empty when it is accepted.
std::string refusal(const std::string& file) {
  try {
    parseTake(file, "take.toml");
  } catch (const ShowFileError& error) {
    return error.what();
  }
  return "";
}

TEST(TakeFile, TheAnswersAreTakenInOrderInCodePage437) {
  // The UTF-8 pair C3 9C (U+00DC) comes back as the single byte 9A, and the empty answer keeps its
  // place in the list.
  EXPECT_EQ(parseTake("# take 3\nanswers = [\n  \"7ALPHA\",\n  \"M\xC3\x9CLLER\",\n  \"\",\n  \"N\",\n]\n", "take.toml"),
            (std::vector<std::string>{"7ALPHA", "M\x9ALLER", "", "N"}));
  EXPECT_EQ(parseTake("answers = []\n", "take.toml"), std::vector<std::string>{});
  // 255 characters is the longest answer accepted; the table of faults below holds the first
  // length refused, 256.
  EXPECT_EQ(parseTake("answers = [\"" + std::string(255, 'X') + "\"]", "take.toml").front().size(), 255u);
}

TEST(TakeFile, EachFaultIsRefusedNamingTheFileAndTheLine) {
  struct Case {
    std::string file;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"answers = [\"A\"\n", "take.toml:1: "},
      {"\n\nanswers = \"7ALPHA\"\n", "take.toml:3: answers must be an array of texts in quotes"},
      {"answers = [\"A\",\n  7]\n", "take.toml:2: answer 2 must be a text in quotes"},
      {"answers = [[\"A\"]]\n", "take.toml:1: answer 1 must be a text in quotes"},
      {"# nothing yet\n", "take.toml:1: no answers: a take file holds answers = [\"...\", ...]"},
      {"answer = [\"A\"]\n", "take.toml:1: unknown key answer (a take file holds answers = [...])"},
      {"answers = [\"A\"]\n[settings]\n", "take.toml:2: unknown key settings"},
      {"answers = [\"SNOW \xE2\x98\x83\"]\n", "take.toml:1: answer 1: the character U+2603 has no code page 437 form"},
      {"answers = [\"A\", \"TAB\\tHERE\"]\n", "take.toml:1: answer 2: the character U+0009 has no code page 437 form"},
      {"answers = [\"\xC2\xA0\"]\n", "take.toml:1: answer 1 holds the no-break space U+00A0, which no key types"},
      {"answers = [\"" + std::string(256, 'X') + "\"]\n",
       "take.toml:1: answer 1 is 256 characters, more than the 255 of a line entry"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Only the start is compared, so a case may leave the parser's own wording open, as the first
    // one does. An accepted file gives an empty text, which matches no case.
    EXPECT_EQ(refusal(c.file).substr(0, c.message.size()), c.message);
  }
}

TEST(TakeFile, ATakeFileIsReadAndAMissingOneIsNamed) {
  testing::TempDirectory directory;
  directory.write("take.toml", "answers = [\"N\"]\n");
  EXPECT_EQ(readTakeFile(directory.path() / "take.toml"), std::vector<std::string>{"N"});
  try {
    readTakeFile(directory.path() / "missing.toml");
    // Without this, a call that throws nothing would let the test pass.
    ADD_FAILURE() << "a missing take file was read";
  } catch (const ShowFileError& error) {
    EXPECT_NE(std::string(error.what()).find("cannot read the take file "), std::string::npos);
    EXPECT_NE(std::string(error.what()).find("missing.toml: No such file or directory"), std::string::npos);
  }
}

}  // namespace
}  // namespace orx
