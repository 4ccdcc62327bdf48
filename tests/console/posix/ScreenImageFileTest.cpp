/*
 * Builds screen image files in memory, writes them to a temporary folder and loads them, either
 * through the console or straight into a grid. The table of cases compares every cell with the
 * data bytes expected there, so bytes that are misplaced, missing or in excess show up. The
 * remaining tests concern the file itself: how its name is looked up, and which kind of failure
 * each obstacle to opening it gives.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "console/posix/ScreenImageFile.hpp"
#include "support/Fakes.hpp"
#include "support/TempDirectory.hpp"

namespace orx::testing {
namespace {

using Kind = ScreenImageFailure::Kind;

// A data byte that differs from its neighbours, so that a misplaced byte shows.
char dataByte(std::size_t i) { return static_cast<char>((i * 7 + 3) % 251); }

// Writes a header of 7 bytes, the mark and then three words with the low byte first, followed by
// the data. The length in the header and the number of data bytes are given apart, so that a file
// can claim more than it holds.
std::string imageFile(std::uint8_t mark, std::uint16_t segment, std::uint16_t offset, std::uint16_t length,
                      std::size_t dataBytes) {
  std::string file;
  file.push_back(static_cast<char>(mark));
  for (std::uint16_t word : {segment, offset, length}) {
    file.push_back(static_cast<char>(word & 0xFF));
    file.push_back(static_cast<char>(word >> 8));
  }
  for (std::size_t i = 0; i < dataBytes; ++i) file.push_back(dataByte(i));
  return file;
}

struct ImageCase {
  const char* name;
  std::string file;
  std::optional<Kind> failure;
  // Cells firstCell .. firstCell + cellCount - 1 (0-based, in grid order) hold the data from byte
  // dataStart on; every other cell keeps its blank.
  int firstCell;
  int cellCount;
  std::size_t dataStart = 0;
};

class ScreenImageLoad : public ::testing::TestWithParam<ImageCase> {};

TEST_P(ScreenImageLoad, PlacesTheBytesOnTheScreen) {
  const ImageCase& c = GetParam();
  TempDirectory directory;
  directory.write("USR.SCR", c.file);
  ConsoleRig rig(directory.path());
  Console& console = rig.console;
  // Kept to show afterwards that loading moves neither the cursor nor the current attribute,
  // whether it succeeds or fails.
  const ConsoleState before = console.state();

  if (c.failure) {
    try {
      console.loadScreenImage("USR.SCR");
      ADD_FAILURE() << "loaded";
    } catch (const ScreenImageFailure& failure) {
      EXPECT_EQ(failure.kind(), *c.failure);
    }
  } else {
    console.loadScreenImage("USR.SCR");
  }

  // The cells are compared after a failure too, because a file cut short leaves what was read on
  // the screen.
  const auto& cells = console.grid().cells();
  for (int n = 0; n < static_cast<int>(cells.size()); ++n) {
    ScreenCell expected{' ', 0x07};
    if (n >= c.firstCell && n < c.firstCell + c.cellCount) {
      // Each cell takes two bytes, the character and then its attribute: with firstCell 80 and
      // dataStart 0, cell 81 is made of data bytes 2 and 3.
      const std::size_t at = c.dataStart + 2 * static_cast<std::size_t>(n - c.firstCell);
      expected = ScreenCell{static_cast<std::uint8_t>(dataByte(at)), static_cast<std::uint8_t>(dataByte(at + 1))};
    }
    ASSERT_EQ(cells[n], expected) << "cell " << n;
  }
  EXPECT_EQ(cursorOf(console), (ScreenPosition{before.cursorRow, before.cursorColumn}));
  EXPECT_EQ(console.state().currentAttribute, before.currentAttribute);
}

// An address is 16 times the segment plus the offset, so B000:8000 and B800:0000 are both B8000.
// Offset 160 skips 80 cells of two bytes, the first row. Of 4000 bytes announced, the 2000 present
// fill 1000 cells. In the wrapping case the first two data bytes miss the screen, and bytes 2 and
// 3 land in cell 0.
INSTANTIATE_TEST_SUITE_P(
    Console, ScreenImageLoad,
    ::testing::Values(
        ImageCase{"wholeScreen", imageFile(0xFD, 0xB800, 0, 4000, 4000), std::nullopt, 0, 2000},
        ImageCase{"otherMarkAndTrailingBytes", imageFile(0x00, 0xB800, 0, 4000, 4100), std::nullopt, 0, 2000},
        ImageCase{"lengthZero", imageFile(0xFD, 0xB800, 0, 0, 0), std::nullopt, 0, 0},
        ImageCase{"headerCutShort", imageFile(0xFD, 0xB800, 0, 4000, 0).substr(0, 5), Kind::imageTooShort, 0, 0},
        ImageCase{"dataCutShortKeepsWhatWasRead", imageFile(0xFD, 0xB800, 0, 4000, 2000), Kind::imageTooShort, 0, 1000},
        ImageCase{"fullVideoPageDropsTheRest", imageFile(0xFD, 0xB800, 0, 4096, 4096), std::nullopt, 0, 2000},
        ImageCase{"fromRow2", imageFile(0xFD, 0xB800, 160, 3840, 3840), std::nullopt, 80, 1920},
        ImageCase{"otherSegmentSameAddress", imageFile(0xFD, 0xB000, 0x8000, 4000, 4000), std::nullopt, 0, 2000},
        ImageCase{"otherMemoryChangesNothing", imageFile(0xFD, 0x1000, 0, 4000, 4000), std::nullopt, 0, 0},
        // Offsets FFFE and FFFF lie past the screen; the offset then wraps round to the screen's start.
        ImageCase{"offsetWrapsWithinSegment", imageFile(0xFD, 0xB800, 0xFFFE, 4, 4), std::nullopt, 0, 1, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// Gives the kind of failure a load ends in. A load that succeeds is recorded as a test failure,
// and the value then returned is one that no caller expects.
Kind failureOf(const std::filesystem::path& directory, std::string_view name) {
  CellGrid grid;
  try {
    loadScreenImage(grid, directory, name);
  } catch (const ScreenImageFailure& failure) {
    return failure.kind();
  }
  ADD_FAILURE() << "loaded " << name;
  return Kind::imageTooShort;
}

TEST(ScreenImage, NameIsLookedUpInCapitals) {
  TempDirectory directory;
  directory.write("USR.SCR", imageFile(0xFD, 0xB800, 0, 2, 2));
  CellGrid grid;
  loadScreenImage(grid, directory.path(), "usr.scr");
  EXPECT_EQ(grid.at(1, 1).character, static_cast<std::uint8_t>(dataByte(0)));

  // The name asked for matches this file exactly, yet it is not found: only the name in capitals
  // is tried, and the failure reports that name.
  TempDirectory lowerCaseOnly;
  lowerCaseOnly.write("title.scr", imageFile(0xFD, 0xB800, 0, 2, 2));
  try {
    loadScreenImage(grid, lowerCaseOnly.path(), "title.scr");
    ADD_FAILURE() << "loaded";
  } catch (const ScreenImageFailure& failure) {
    EXPECT_EQ(failure.kind(), Kind::imageNotFound);
    EXPECT_EQ(failure.fileName(), "TITLE.SCR");
  }
}

TEST(ScreenImage, OpenFailuresTellMissingFileFromUnreadable) {
  TempDirectory directory;
  EXPECT_EQ(failureOf(directory.path(), "USR.SCR"), Kind::imageNotFound);
  // A missing folder counts as unreadable; only a missing file in a folder that exists counts as
  // not found.
  EXPECT_EQ(failureOf(directory.path(), "NODIR/USR.SCR"), Kind::imageUnreadable);
  std::filesystem::create_directory(directory.path() / "PICTURE.SCR");
  EXPECT_EQ(failureOf(directory.path(), "PICTURE.SCR"), Kind::imageUnreadable);
  // A pipe with no writer must not hold the loader up.
  ASSERT_EQ(::mkfifo((directory.path() / "PIPE.SCR").c_str(), 0600), 0);
  // Opening a pipe for reading normally blocks until a writer comes, so a loader that waited would
  // hang the test here.
  EXPECT_EQ(failureOf(directory.path(), "PIPE.SCR"), Kind::imageUnreadable);
}

TEST(ScreenImage, RefusedAccessIsUnreadable) {
  if (::geteuid() == 0) GTEST_SKIP() << "file permissions do not bind the superuser";
  TempDirectory directory;
  directory.write("USR.SCR", imageFile(0xFD, 0xB800, 0, 2, 2));
  std::filesystem::permissions(directory.path() / "USR.SCR", std::filesystem::perms::none);
  EXPECT_EQ(failureOf(directory.path(), "USR.SCR"), Kind::imageUnreadable);
}

}  // namespace
}  // namespace orx::testing
