// Runs the orxscr binary on art files in a fresh directory and reads the image files it writes.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "console/CellGrid.hpp"
#include "console/ScreenImage.hpp"
#include "console/posix/Cp437.hpp"
#include "console/posix/ScreenImageFile.hpp"
#include "console/window/PsfFont.hpp"
#include "console/window/LookRenderer.hpp"
#include "console/window/TextRasterizer.hpp"
#include "support/PngPictures.hpp"
#include "support/EmulatedTerminal.hpp"
#include "support/TempDirectory.hpp"

namespace orx {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

struct ProcessResult {
  int exitStatus = -1;
  std::string standardOutput;
  std::string standardError;
};

// Runs orxscr in `directory` with its output streams caught in files of a directory of their own,
// in an empty environment (so no COLORTERM asks for 24-bit colours).
ProcessResult runOrxscr(const std::filesystem::path& directory, const std::vector<std::string>& arguments) {
  const testing::TempDirectory captures;
  const std::string outPath = (captures.path() / "out").string();
  const std::string errPath = (captures.path() / "err").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  std::vector<std::string> words{ORXSCR_BINARY};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t child = -1;
  char* noEnvironment[] = {nullptr};
  const int spawned = posix_spawn(&child, ORXSCR_BINARY, &actions, nullptr, argv.data(), noEnvironment);
  posix_spawn_file_actions_destroy(&actions);
  ProcessResult run;
  int status = 0;
  if (spawned != 0 || waitpid(child, &status, 0) != child) return run;
  run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.standardOutput = captures.read("out");
  run.standardError = captures.read("err");
  return run;
}

std::string sauceRecord(unsigned char commentLines) {
  std::string record = "SAUCE00";
  record += "Title \xFF not UTF-8";
  record.resize(104, ' ');
  record += static_cast<char>(commentLines);
  record.resize(128, '\0');
  return record;
}

struct ExpectedCell {
  int row;
  int column;
  unsigned char character;
  unsigned char attribute;
};

struct ArtCase {
  const char* name;
  std::string art;
  std::vector<ExpectedCell> cells;
};

class OrxscrMake : public ::testing::TestWithParam<ArtCase> {
 protected:
  static ScreenCell cellOf(const std::string& image, int row, int column) {
    const std::size_t at = 7 + 160 * static_cast<std::size_t>(row - 1) + 2 * static_cast<std::size_t>(column - 1);
    return {static_cast<std::uint8_t>(image[at]), static_cast<std::uint8_t>(image[at + 1])};
  }

  testing::TempDirectory directory;
};

TEST_P(OrxscrMake, DrawsTheArtIntoAWholeScreenImage) {
  directory.write("ART.ANS", GetParam().art);
  const ProcessResult run = runOrxscr(directory.path(), {"make", "ART.ANS", "USR.SCR"});
  ASSERT_EQ(run.exitStatus, 0) << run.standardError;
  EXPECT_EQ(run.standardError, "");
  const std::string image = directory.read("USR.SCR");
  ASSERT_EQ(image.size(), 4007u);
  EXPECT_EQ(image.substr(0, 7), std::string("\xFD\x00\xB8\x00\x00\xA0\x0F", 7));
  for (const ExpectedCell& expected : GetParam().cells) {
    EXPECT_EQ(cellOf(image, expected.row, expected.column), (ScreenCell{expected.character, expected.attribute}))
        << "row " << expected.row << ", column " << expected.column;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Art, OrxscrMake,
    ::testing::Values(
        ArtCase{"LinesEndedByCrLfOrBareLf", "AB\r\nC\nD", {{1, 1, 'A', 0x07}, {1, 2, 'B', 0x07}, {2, 1, 'C', 0x07}, {3, 1, 'D', 0x07}, {25, 80, ' ', 0x07}}},
        ArtCase{"BoldIsBrightForegroundAndResetIsWhiteOnBlack",
                "\x1B[1;33;44mX\x1B[0mY\x1B[34mZ",
                {{1, 1, 'X', 0x1E}, {1, 2, 'Y', 0x07}, {1, 3, 'Z', 0x01}}},
        ArtCase{"BlinkBrightColoursAndTheirResets",
                "\x1B[5;31;47mX\x1B[25;22;92;104mY\x1B[39;49mZ",
                {{1, 1, 'X', 0xF4}, {1, 2, 'Y', 0x1A}, {1, 3, 'Z', 0x07}}},
        ArtCase{"CursorForwardAndPosition",
                "\x1B[5CX\x1B[CY\x1B[3;5HZ\x1B[2A\x1B[3DW\x1B[200CV",
                {{1, 6, 'X', 0x07}, {1, 8, 'Y', 0x07}, {3, 5, 'Z', 0x07}, {1, 3, 'W', 0x07}, {1, 80, 'V', 0x07}}},
        ArtCase{"WrapsAfterColumn80ButAFullRowEndedByCrLfTakesOneRow",
                std::string(80, 'a') + "b" + std::string(79, 'c') + "\r\nE",
                {{1, 80, 'a', 0x07}, {2, 1, 'b', 0x07}, {2, 80, 'c', 0x07}, {3, 1, 'E', 0x07}}},
        ArtCase{"RowsPast25AreCut", [] {
                  std::string art;
                  for (char row = 'A'; row <= 'Z'; ++row) art += std::string(1, row) + "\r\n";
                  return art;
                }(),
                {{1, 1, 'A', 0x07}, {25, 1, 'Y', 0x07}}},
        ArtCase{"MovesDownFarPastTheLastRowThenHome", [] {
                  std::string art;
                  for (int move = 0; move < 220'000; ++move) art += "\x1B[9999B";
                  return art + "X\x1B[HY";
                }(),
                {{1, 1, 'Y', 0x07}, {25, 1, ' ', 0x07}}},
        ArtCase{"ClearScreenFillsInTheCurrentColours", "\x1B[44m\x1B[2JX", {{1, 1, 'X', 0x17}, {12, 40, ' ', 0x17}}},
        ArtCase{"Cp437Bytes", "\xC9\xCD\x01\x1B[1m\xB0", {{1, 1, 0xC9, 0x07}, {1, 2, 0xCD, 0x07}, {1, 3, 0x01, 0x07}, {1, 4, 0xB0, 0x0F}}},
        ArtCase{"Utf8MappedBackToCp437IncludingThePicturesOfControlBytes",
                "\xE2\x95\x94\xE2\x95\x90\xE2\x98\xBA\xC3\xA9\xE2\x86\x90\xE2\x8C\x82\xC2\xA0",
                {{1, 1, 0xC9, 0x07}, {1, 2, 0xCD, 0x07}, {1, 3, 0x01, 0x07}, {1, 4, 0x82, 0x07}, {1, 5, 0x1B, 0x07},
                 {1, 6, 0x7F, 0x07}, {1, 7, 0xFF, 0x07}}},
        ArtCase{"SauceRecordCommentsAndEofMarkAreNotDrawn",
                "\xE2\x95\x90Z\x1A" "COMNT" + std::string(64, 'c') + sauceRecord(1),
                {{1, 1, 0xCD, 0x07}, {1, 2, 'Z', 0x07}, {1, 3, ' ', 0x07}, {2, 1, ' ', 0x07}}},
        ArtCase{"SauceRecordWithoutEofMark", "Q" + sauceRecord(0), {{1, 1, 'Q', 0x07}, {1, 2, ' ', 0x07}}}),
    [](const auto& info) { return std::string(info.param.name); });

struct BadArtCase {
  const char* name;
  std::string art;
  std::string message;
};

class OrxscrMakeRefuses : public ::testing::TestWithParam<BadArtCase> {
 protected:
  testing::TempDirectory directory;
};

TEST_P(OrxscrMakeRefuses, NamesTheFileAndLeavesTheOldImageAlone) {
  directory.write("BAD.ANS", GetParam().art);
  directory.write("USR.SCR", "old image");
  const ProcessResult run = runOrxscr(directory.path(), {"make", "BAD.ANS", "USR.SCR"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.standardError, "orxscr: BAD.ANS: " + GetParam().message + "\n");
  EXPECT_EQ(directory.read("USR.SCR"), "old image");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory.path()), {}), 2) << "no file left behind";
}

INSTANTIATE_TEST_SUITE_P(
    BadArt, OrxscrMakeRefuses,
    ::testing::Values(
        BadArtCase{"EraseInLine", "ab\x1B[2K", "unknown escape sequence ESC [2K at byte offset 2"},
        BadArtCase{"ReverseVideo", "\x1B[0;7m", "unknown escape sequence ESC [0;7m at byte offset 0"},
        BadArtCase{"PrivateMode", "\x1B[?7h", "unknown escape sequence ESC [?7h at byte offset 0"},
        BadArtCase{"EscapeWithoutBracket", "\x1B" "D", "unknown escape sequence ESC D at byte offset 0"},
        BadArtCase{"SequenceCutShortByTheEnd", "x\x1B[3", "unknown escape sequence ESC [3 at byte offset 1"},
        BadArtCase{"Utf8CharacterWithoutCp437Form", "\xC3\xA9\xE2\x82\xAC",
                   "character U+20AC at byte offset 2 has no code page 437 form"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OrxscrMakeFiles, AMissingArtFileIsNamed) {
  const testing::TempDirectory directory;
  const ProcessResult run = runOrxscr(directory.path(), {"make", "NONE.ANS", "USR.SCR"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.standardError, "orxscr: NONE.ANS: cannot read: No such file or directory\n");
  EXPECT_FALSE(directory.exists("USR.SCR"));
}

TEST(OrxscrMakeFiles, AnImageThatCannotBeWrittenIsNamed) {
  const testing::TempDirectory directory;
  directory.write("ART.ANS", "art");
  const ProcessResult run = runOrxscr(directory.path(), {"make", "ART.ANS", "NODIR/USR.SCR"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.standardError, "orxscr: NODIR/USR.SCR: cannot write: No such file or directory\n");
}

TEST(OrxscrMakeFiles, AnImageReplacesAnOlderOne) {
  const testing::TempDirectory directory;
  directory.write("ART.ANS", "new");
  directory.write("USR.SCR", std::string(5000, 'o'));
  ASSERT_EQ(runOrxscr(directory.path(), {"make", "ART.ANS", "USR.SCR"}).exitStatus, 0);
  const std::string image = directory.read("USR.SCR");
  ASSERT_EQ(image.size(), 4007u);
  EXPECT_EQ(image.substr(7, 6), std::string("n\x07" "e\x07" "w\x07"));
}

TEST(OrxscrUsage, BadCommandLinesGiveOneLineAndStatus2) {
  const testing::TempDirectory directory;
  const std::vector<std::vector<std::string>> badCommandLines{
      {}, {"make"}, {"make", "A.ANS"}, {"make", "A.ANS", "B.SCR", "C"}, {"show"}, {"png"}, {"png", "A.SCR"}, {"png", "A.SCR", "A.png", "B"}, {"draw", "A.ANS"}, {"--frob"},
      {"png", "--look", "sepia", "A.SCR", "A.png"}, {"png", "--look-option", "bloom=2", "A.SCR", "A.png"},
      {"png", "--size", "640", "A.SCR", "A.png"}, {"png", "--size", "0x480", "A.SCR", "A.png"},
      {"png", "A.SCR", "A.png", "--size"}};
  for (const auto& arguments : badCommandLines) {
    const ProcessResult run = runOrxscr(directory.path(), arguments);
    EXPECT_EQ(run.exitStatus, 2) << ::testing::PrintToString(arguments);
    EXPECT_THAT(run.standardError, StartsWith("orxscr: "));
    EXPECT_EQ(std::count(run.standardError.begin(), run.standardError.end(), '\n'), 1);
    EXPECT_EQ(run.standardOutput, "");
  }
}

TEST(OrxscrUsage, HelpGoesToStandardOutput) {
  const testing::TempDirectory directory;
  const ProcessResult run = runOrxscr(directory.path(), {"--help"});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_THAT(run.standardOutput, HasSubstr("orxscr make ART.ANS OUT.SCR"));
  EXPECT_THAT(run.standardOutput, HasSubstr("orxscr show FILE.SCR"));
  EXPECT_THAT(run.standardOutput, HasSubstr("orxscr png FILE.SCR OUT.png"));
  EXPECT_EQ(run.standardError, "");
}

// Every glyph and every attribute once: cell k holds glyph k mod 256 in attribute (k * 7) mod 256.
std::string everyGlyphAndAttributeImage() {
  std::string image("\xFD\x00\xB8\x00\x00\xA0\x0F", 7);
  for (int k = 0; k < screenRows * screenColumns; ++k) {
    image += static_cast<char>(k % 256);
    image += static_cast<char>(k * 7 % 256);
  }
  return image;
}

int ansiIndex(int pcColour) {
  static constexpr int ansiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return ansiOfPc[pcColour & 7] + (pcColour & 8);
}

int indexOf(const VTermColor& colour) { return VTERM_COLOR_IS_INDEXED(&colour) ? colour.indexed.idx : -1; }

TEST(OrxscrShow, DrawsEveryGlyphColourAndBlinkOfTheImage) {
  const testing::TempDirectory directory;
  directory.write("USR.SCR", everyGlyphAndAttributeImage());
  const ProcessResult run = runOrxscr(directory.path(), {"show", "usr.scr"});
  ASSERT_EQ(run.exitStatus, 0) << run.standardError;
  // One row more than the picture, for the line end that show writes at its end.
  testing::EmulatedTerminal terminal(screenRows + 1, screenColumns);
  terminal.feed(run.standardOutput);
  for (int row = 1; row <= screenRows; ++row) {
    for (int column = 1; column <= screenColumns; ++column) {
      const int k = (row - 1) * screenColumns + (column - 1);
      const auto glyph = static_cast<std::uint8_t>(k % 256);
      const int attribute = k * 7 % 256;
      const VTermScreenCell cell = terminal.screenCell(row, column);
      SCOPED_TRACE("row " + std::to_string(row) + ", column " + std::to_string(column));
      EXPECT_EQ(indexOf(cell.bg), ansiIndex((attribute >> 4) & 7));
      if (isBlankGlyph(glyph)) {
        EXPECT_THAT(cell.chars[0], ::testing::AnyOf(0u, static_cast<std::uint32_t>(' ')));
        continue;
      }
      EXPECT_EQ(cell.chars[0], static_cast<std::uint32_t>(cp437ToUnicode(glyph)));
      EXPECT_EQ(indexOf(cell.fg), ansiIndex(attribute & 15));
      EXPECT_EQ(cell.attrs.blink != 0, (attribute & 0x80) != 0);
    }
  }
}

TEST(OrxscrShow, RefusesWhatTheProgramWouldRefuse) {
  const testing::TempDirectory directory;
  directory.write("SHORT.SCR", std::string("\xFD\x00\xB8\x00\x00\xA0\x0F" "AB", 9));
  const struct {
    const char* file;
    std::string message;
  } cases[] = {
      {"SHORT.SCR", "orxscr: SHORT.SCR: image too short: SHORT.SCR\n"},
      {"MISSING.SCR", "orxscr: MISSING.SCR: image not found: MISSING.SCR\n"},
  };
  for (const auto& bad : cases) {
    const ProcessResult run = runOrxscr(directory.path(), {"show", bad.file});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.standardError, bad.message);
    EXPECT_EQ(run.standardOutput, "");
  }
}

TEST(OrxscrPng, DrawsTheImageAsTheWindowShowsIt) {
  if (!std::filesystem::exists(defaultFontFile())) GTEST_SKIP() << defaultFontFile() << " is missing";
  const testing::TempDirectory directory;
  directory.write("USR.SCR", everyGlyphAndAttributeImage());
  directory.write("OUT.png", "old picture");
  const ProcessResult run = runOrxscr(directory.path(), {"png", "usr.scr", "OUT.png"});
  ASSERT_EQ(run.exitStatus, 0) << run.standardError;
  EXPECT_EQ(run.standardError, "");
  EXPECT_EQ(run.standardOutput, "");

  CellGrid grid;
  loadScreenImage(grid, directory.path(), "USR.SCR");
  const PsfFont font = PsfFont::load(defaultFontFile());
  const TextRasterizer rasterizer(font, 9);
  std::vector<std::uint32_t> expected(720 * 400);
  rasterizer.draw(grid, {}, {.glyphsShown = true, .cursorShown = false}, expected);
  const Picture picture = testing::readPngFile(directory.path() / "OUT.png");
  EXPECT_EQ(picture.width, 720);
  EXPECT_EQ(picture.height, 400);
  EXPECT_TRUE(picture.pixels == expected) << "the PNG's pixels differ from the rasteriser's";
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory.path()), {}), 2) << "no file left behind";
}

// A look, at a size: the window's picture of the image full screen on such a screen.
TEST(OrxscrPng, DrawsTheImageInALookAtASize) {
  if (!std::filesystem::exists(defaultFontFile())) GTEST_SKIP() << defaultFontFile() << " is missing";
  const testing::TempDirectory directory;
  directory.write("USR.SCR", everyGlyphAndAttributeImage());
  const ProcessResult run = runOrxscr(directory.path(), {"png", "--look", "amber", "--look-option", "curvature=0",
                                                         "--size", "400x300", "USR.SCR", "OUT.png"});
  ASSERT_EQ(run.exitStatus, 0) << run.standardError;
  CellGrid grid;
  loadScreenImage(grid, directory.path(), "USR.SCR");
  const PsfFont font = PsfFont::load(defaultFontFile());
  const TextRasterizer rasterizer(font, 9);
  Picture screen{std::vector<std::uint32_t>(720 * 400), 720, 400};
  rasterizer.draw(grid, {}, {.glyphsShown = true, .cursorShown = false}, screen.pixels);
  Look amber = lookNamed("amber");
  setLookOption(amber, "curvature=0");
  const Picture picture = testing::readPngFile(directory.path() / "OUT.png");
  EXPECT_TRUE(picture.pixels == renderLook(amber, screen, Rgb{}, 400, 300).pixels)
      << "the PNG's pixels differ from the look's";
}

TEST(OrxscrPng, NamesTheFileThatFails) {
  const testing::TempDirectory directory;
  directory.write("USR.SCR", everyGlyphAndAttributeImage());
  const struct {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{"png", "MISSING.SCR", "OUT.png"}, "orxscr: MISSING.SCR: image not found: MISSING.SCR\n"},
      {{"png", "USR.SCR", "NODIR/OUT.png"}, "orxscr: NODIR/OUT.png: cannot write: No such file or directory\n"},
  };
  for (const auto& bad : cases) {
    const ProcessResult run = runOrxscr(directory.path(), bad.arguments);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.standardError, bad.message);
    EXPECT_FALSE(directory.exists("OUT.png"));
  }
}

}  // namespace
}  // namespace orx
