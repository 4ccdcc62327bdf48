// The bash and zsh completion of orxterm, orxscr and orxrec, driven by the shells themselves in a folder
// with one file and one subfolder.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Commands.hpp"
#include "support/TempDirectory.hpp"

namespace orx {
namespace {

using namespace std::chrono_literals;
using Matches = std::set<std::string>;
using testing::runToEnd;
using testing::shellQuoted;
using testing::sourceDirectory;

// One command line and what the shell should offer for its last word. Both shells run the same
// cases, so a completion must give the same matches in bash and zsh.
struct CompletionCase {
  const char* name;
  // An empty last word stands for Tab pressed after a space, with nothing typed of the next word.
  std::vector<std::string> words;  // the command line, the last word being the one completed
  // A set, so the order in which a shell offers the matches and any repeats do not count.
  Matches expected;
};

// Googletest finds this by its name and prints the case's name in place of the raw bytes of the
// struct.
void PrintTo(const CompletionCase& given, std::ostream* out) { *out << given.name; }

// TAPE.WAV and sub are what SetUp puts in the folder: a case that expects both completes files,
// one that expects only sub completes folders. A half-typed word narrows the values, so "1" for
// the background gives 1 and 10 to 15 but not 2.
const std::vector<CompletionCase> completionCases{
    {"LongOptionsByPrefix", {"orxterm", "--di"}, {"--dial-number", "--dir", "--display"}},
    {"DisplayValues", {"orxterm", "--display", ""}, {"auto", "terminal", "window"}},
    {"SoundValues", {"orxterm", "--sound", ""}, {"alsa", "auto", "none", "pulse"}},
    {"BlinkValues", {"orxterm", "--blink", "s"}, {"soft"}},
    {"CellWidths", {"orxterm", "--cell-width", ""}, {"8", "9"}},
    {"FirstScreens", {"orxterm", "--start-at", ""}, {"Start", "SubjectEntry", "Warning"}},
    {"FilesForTheScript", {"orxterm", "--script", ""}, {"TAPE.WAV", "sub"}},
    {"FilesForTheWav", {"orxterm", "--wav", ""}, {"TAPE.WAV", "sub"}},
    {"FilesForTheFont", {"orxterm", "--font", ""}, {"TAPE.WAV", "sub"}},
    {"FoldersForTheDataFolder", {"orxterm", "-C", ""}, {"sub"}},
    {"FoldersForInit", {"orxterm", "--init", ""}, {"sub"}},
    {"OrxscrCommands", {"orxscr", ""}, {"make", "show", "png", "edit", "render"}},
    {"OrxscrOptions", {"orxscr", "--"}, {"--help", "--version"}},
    {"OrxscrRenderRates", {"orxscr", "render", "TAPE.cast", "out.mkv", "--fps", ""},
     {"70", "60", "50", "48", "30", "29.97", "25", "24", "23.976"}},
    {"OrxscrRenderOptions", {"orxscr", "render", "--f"}, {"--fps", "--from", "--font"}},
    {"OrxscrRenderLooks", {"orxscr", "render", "TAPE.cast", "out.mkv", "--look", ""},
     {"amber", "crt", "green", "vga", "white"}},
    {"OrxscrFiles", {"orxscr", "png", ""}, {"TAPE.WAV", "sub"}},
    {"OrxscrMakeOptions", {"orxscr", "make", "--"}, {"--background", "--no-blink"}},
    {"OrxscrMakeBackgrounds", {"orxscr", "make", "--background", "1"}, {"1", "10", "11", "12", "13", "14", "15"}},
    {"OrxscrMakeFilesAfterAnOption", {"orxscr", "make", "--no-blink", ""}, {"TAPE.WAV", "sub"}},
    {"OrxscrShowOptions", {"orxscr", "show", "--"}, {"--no-wait"}},
    {"OrxscrEditOptions", {"orxscr", "edit", "--"}, {"--display", "--font"}},
    {"OrxscrEditDisplayValues", {"orxscr", "edit", "--display", ""}, {"auto", "terminal", "window"}},
    {"OrxscrEditFiles", {"orxscr", "edit", "--font", ""}, {"TAPE.WAV", "sub"}},
    {"OrxrecCommands", {"orxrec", ""}, {"export", "import"}},
    {"OrxrecOptions", {"orxrec", "--"}, {"--help", "--version"}},
    {"OrxrecExportOption", {"orxrec", "export", "--"}, {"--bom"}},
    {"OrxrecFoldersForExport", {"orxrec", "export", ""}, {"sub"}},
    {"OrxrecSheetToImport", {"orxrec", "import", ""}, {"TAPE.WAV", "sub"}},
    {"OrxrecFoldersForImport", {"orxrec", "import", "TAPE.WAV", ""}, {"sub"}},
};

class CompletionFolder : public ::testing::TestWithParam<CompletionCase> {
 protected:
  // The file may be empty because only its name is completed. One file beside one folder is enough
  // to tell the two kinds of completion apart.
  void SetUp() override {
    folder.write("TAPE.WAV", "");
    std::filesystem::create_directory(folder.path() / "sub");
  }
  // An empty name gives the completion folder itself with a slash at the end, which is what the
  // zsh test passes on.
  static std::string completionFile(const std::string& name) {
    return (sourceDirectory() / "share" / "completion" / name).string();
  }
  // Only lines with the marker count, so other output of the shell cannot pass for a match. With
  // "match:" the line "match:--dir" yields "--dir".
  static Matches linesOf(const std::string& text, const std::string& prefix) {
    Matches lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
      if (line.rfind(prefix, 0) == 0) lines.insert(line.substr(prefix.size()));
    }
    return lines;
  }
  testing::TempDirectory folder;
};

// bash: the function that `complete -p` names, called with the words as readline splits them.
TEST_P(CompletionFolder, Bash) {
  const CompletionCase& given = GetParam();
  std::string words;
  // Quoting keeps an empty last word as an element of the bash array; unquoted it would vanish and
  // the wrong word would be completed.
  for (const std::string& word : given.words) words += " " + shellQuoted(word);
  const std::string program = given.words.front();
  // Sourcing registers the function, and complete -p prints the registration. Cutting up to "-F "
  // and then from the next space leaves the function's name. COMP_CWORD is the index of the last
  // word: 2 for orxterm, --display and "". As the function is called directly, options given to
  // complete have no part in the result. With no matches printf still prints one bare "match:",
  // which would be read as an empty string and not as an empty set.
  const std::string script = "source " + shellQuoted(completionFile(program + ".bash")) +
                             " && registered=$(complete -p " + program +
                             ") && function=${registered#*-F } && function=${function%% *} && COMP_WORDS=(" + words +
                             ") && COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) && \"$function\" " + program +
                             " && printf 'match:%s\\n' \"${COMPREPLY[@]}\"";
  // The two options keep the user's own bash set-up out, and the working folder is the one whose
  // names are completed.
  const testing::RunResult run =
      runToEnd({.arguments = {"bash", "--norc", "--noprofile", "-c", script}, .folder = folder.path()});
  ASSERT_EQ(run.exitStatus, 0) << run.output;
  EXPECT_EQ(linesOf(run.output, "match:"), given.expected) << run.output;
}

// zsh: an interactive zsh on a pseudo-terminal completes the line with Tab (see complete-in-zsh.zsh).
TEST_P(CompletionFolder, Zsh) {
  const CompletionCase& given = GetParam();
  std::string line;
  // This is text to be typed, so nothing is quoted and a word with a space would become two. An
  // empty last word leaves a space at the end, as in "orxterm -C ", so Tab starts a new word.
  for (const std::string& word : given.words) line += (line.empty() ? "" : " ") + word;
  const testing::RunResult run =
      runToEnd({.arguments = {"zsh", "-f", (sourceDirectory() / "tests" / "packaging" / "complete-in-zsh.zsh").string(),
                              completionFile(""), line},
                .folder = folder.path()},
               30s);
  ASSERT_EQ(run.exitStatus, 0) << run.output;
  EXPECT_EQ(linesOf(run.output, "HIT:"), given.expected) << run.output;
}

// Each case becomes a Bash and a Zsh test named after it, so names must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Lines, CompletionFolder, ::testing::ValuesIn(completionCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ZshCompletion, LoadsWithoutErrorAndDeclaresEveryOption) {
  // The folder goes first in fpath so that these files win over installed ones. compinit -u does
  // not stop to ask about folder permissions and -D writes no dump file. autoload +X loads
  // _orxterm without running it, and functions then prints its body for the search below.
  const std::string script = "fpath=(" + shellQuoted((sourceDirectory() / "share" / "completion").string()) +
                             " $fpath); autoload -U compinit; compinit -u -D; print -r -- ${_comps[orxterm]} "
                             "${_comps[orxscr]} ${_comps[orxrec]}; autoload +X _orxterm && functions _orxterm";
  const testing::RunResult run = runToEnd({"zsh", "-fc", script});
  ASSERT_EQ(run.exitStatus, 0) << run.output;
  // compinit fills _comps from the files' first lines, so this shows that each of the three
  // commands is tied to its own function.
  EXPECT_THAT(run.output, ::testing::StartsWith("_orxterm _orxscr _orxrec\n"));
  for (const char* option : {"--dir", "--init", "--display", "--cell-width", "--record", "--loop", "--version"}) {
    EXPECT_THAT(run.output, ::testing::HasSubstr(option));
  }
}

}  // namespace
}  // namespace orx
