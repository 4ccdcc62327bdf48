// The man pages against the programs: every option that a program lists is documented, every
// documented option exists, and mandoc finds nothing to warn about.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "Commands.hpp"

namespace orx {
namespace {

using Names = std::set<std::string>;
using testing::runToEnd;
using testing::sourceDirectory;

// A page that cannot be opened reads as an empty string, which then documents nothing and fails
// the comparisons below.
std::string manPage(const std::string& name) {
  std::ifstream in(sourceDirectory() / "share" / "man" / name);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every match of the pattern's first group.
Names matches(const std::string& text, const std::regex& pattern) {
  Names found;
  // The iterator refers to the text and the pattern without copying them, so both must live until
  // the loop ends; temporaries passed by a caller do, and the names returned are copies.
  for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it) {
    found.insert((*it)[1]);
  }
  return found;
}

// The options a man page documents: the flags of the item lines of its lists (".It Fl C Ar dir , Fl -dir").
Names documentedOptions(const std::string& page) {
  Names options;
  std::istringstream lines(page);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(".It ", 0) != 0) continue;
    for (const std::string& flag : matches(line, std::regex(R"(\bFl (-?[A-Za-z][-A-Za-z0-9]*))"))) {
      // The macro prints the first dash itself, so the page leaves it out: "Fl C" becomes "-C" and
      // "Fl -dir" becomes "--dir".
      options.insert("-" + flag);
    }
  }
  return options;
}

// The options orxterm --help lists: the names at the start of its lines ("  -C, --dir DIR   ...").
Names listedOptions(const std::string& help) {
  Names options;
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("  -", 0) != 0) continue;
    // The search starts after the indent, so the cut falls at the gap before the description: "
    // -C, --dir DIR   ..." keeps "  -C, --dir DIR". Options mentioned in a description are
    // therefore not counted.
    const std::string names = line.substr(0, line.find("  ", 2));
    const Names found = matches(names, std::regex(R"((?:^|[ ,])(-{1,2}[A-Za-z][-A-Za-z0-9]*))"));
    options.insert(found.begin(), found.end());
  }
  return options;
}

TEST(OrxtermManPage, DocumentsEveryOptionOfTheHelpAndNoOther) {
  const testing::RunResult help = runToEnd({ORXTERM_BINARY, "--help"});
  ASSERT_EQ(help.exitStatus, 0) << help.output;
  const Names listed = listedOptions(help.output);
  // Guards the comparison below: if the help's layout changed and no names were found, two empty
  // sets could pass as equal.
  ASSERT_THAT(listed, ::testing::IsSupersetOf({"-C", "--dir", "--init", "--display", "--version"}));
  EXPECT_EQ(documentedOptions(manPage("orxterm.1")), listed);
}

TEST(OrxtermManPage, DocumentsEveryVariableOfTheHelp) {
  const testing::RunResult help = runToEnd({ORXTERM_BINARY, "--help"});
  const Names variables = matches(help.output, std::regex(R"(\b(ORXTERM_[A-Z_]+))"));
  // The count is exact, so a variable added to the help or removed from it needs this number
  // changed as well.
  ASSERT_EQ(variables.size(), 7u) << help.output;
  const Names documented = matches(manPage("orxterm.1"), std::regex(R"(\.It Ev ([A-Z_]+))"));
  EXPECT_THAT(documented, ::testing::IsSupersetOf(variables));
}

TEST(OrxscrManPage, DocumentsEveryCommandOfTheHelp) {
  const testing::RunResult help = runToEnd({ORXSCR_BINARY, "--help"});
  ASSERT_EQ(help.exitStatus, 0) << help.output;
  // Takes the word after the program's name at the start of a line, with or without "usage:", so
  // "usage: orxscr make" gives "make". A line where an option follows the name gives nothing, as a
  // dash does not match.
  const Names commands = matches(help.output, std::regex(R"((?:^|\n)(?:usage:)? +orxscr ([a-z]+))"));
  ASSERT_THAT(commands, ::testing::IsSupersetOf({"make", "show"}));
  const Names documented = matches(manPage("orxscr.1"), std::regex(R"(\n\.It Cm ([a-z]+))"));
  EXPECT_THAT(documented, ::testing::IsSupersetOf(commands));
}

// The usage line lists the options of orxscr itself, which each work alone; the help also names the
// options of the commands. The man page documents all of them.
TEST(OrxscrManPage, DocumentsTheOptionsOfTheUsageAndTheHelpAndEachOfItsOwnWorks) {
  const testing::RunResult usage = runToEnd({ORXSCR_BINARY});
  // Run without arguments, the program prints its usage and exits with 2.
  ASSERT_EQ(usage.exitStatus, 2) << usage.output;
  // Only an option directly after the program's name counts, which leaves out those that follow a
  // command.
  const Names listed = matches(usage.output, std::regex(R"(orxscr (-{1,2}[a-z][-a-z]*))"));
  ASSERT_THAT(listed, ::testing::IsSupersetOf({"--help", "--version"})) << usage.output;
  const testing::RunResult help = runToEnd({ORXSCR_BINARY, "--help"});
  // An option may stand in brackets: "[--no-wait]" gives "--no-wait", as the closing bracket ends
  // the name.
  const Names ofCommands = matches(help.output, std::regex(R"([ \[](--[a-z][-a-z]*))"));
  ASSERT_THAT(ofCommands, ::testing::IsSupersetOf({"--background", "--no-blink", "--no-wait"})) << help.output;
  const Names documented = documentedOptions(manPage("orxscr.1"));
  EXPECT_THAT(documented, ::testing::IsSupersetOf(listed));
  EXPECT_THAT(documented, ::testing::IsSupersetOf(ofCommands));
  for (const std::string& option : listed) {
    const testing::RunResult run = runToEnd({ORXSCR_BINARY, option});
    EXPECT_EQ(run.exitStatus, 0) << option << ": " << run.output;
    EXPECT_THAT(run.output, ::testing::HasSubstr("orxscr ")) << option;
  }
}

TEST(OrxrecManPage, DocumentsEveryCommandAndOptionOfTheHelp) {
  const testing::RunResult help = runToEnd({ORXREC_BINARY, "--help"});
  ASSERT_EQ(help.exitStatus, 0) << help.output;
  const Names commands = matches(help.output, std::regex(R"((?:^|\n)(?:usage:)? +orxrec ([a-z]+))"));
  // Equality, not a superset: a new command must be added here as well as to the page.
  EXPECT_EQ(commands, (Names{"export", "import"}));
  const std::string page = manPage("orxrec.1");
  EXPECT_THAT(matches(page, std::regex(R"(\n\.It Cm ([a-z]+))")), ::testing::IsSupersetOf(commands));
  const Names listed = matches(help.output, std::regex(R"((?:^|[ \[])(-{1,2}[a-z][-a-z]*))"));
  EXPECT_THAT(listed, ::testing::Contains("--bom"));
  EXPECT_THAT(documentedOptions(page), ::testing::IsSupersetOf(listed));
  // Pins the page to these four options, while the line above requires it to cover the help; a new
  // option needs the help, the page and this set changed together.
  EXPECT_EQ(documentedOptions(page), (Names{"--bom", "-h", "--help", "--version"}));
}

// Has no state of its own; the parameter is the file name of a page.
class ManPageLint : public ::testing::TestWithParam<const char*> {};

TEST_P(ManPageLint, MandocFindsNoErrorNorWarning) {
  const testing::RunResult lint =
      runToEnd({"mandoc", "-T", "lint", "-W", "warning", (sourceDirectory() / "share" / "man" / GetParam()).string()});
  EXPECT_EQ(lint.exitStatus, 0) << lint.output;
  EXPECT_EQ(lint.output, "");
}

// Test names may not contain a dot, so "orxterm.1" becomes "orxterm". Two pages with the same name
// before the dot would clash.
INSTANTIATE_TEST_SUITE_P(Pages, ManPageLint, ::testing::Values("orxterm.1", "orxscr.1", "orxrec.1"),
                         [](const auto& info) { const std::string page = info.param; return page.substr(0, page.find('.')); });

}  // namespace
}  // namespace orx
