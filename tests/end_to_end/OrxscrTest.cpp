// Runs the orxscr binary on art files in a fresh directory and reads the image files it writes.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>

#include "console/CellGrid.hpp"
#include "BuildInfo.hpp"
#include "console/Colour.hpp"
#include "console/ScreenImage.hpp"
#include "console/posix/Cp437.hpp"
#include "console/posix/ScreenImageFile.hpp"
#include "console/window/PsfFont.hpp"
#include "console/window/LookRenderer.hpp"
#include "console/window/TextRasterizer.hpp"
#include "support/PngPictures.hpp"
#include "support/EmulatedTerminal.hpp"
#include "support/TempDirectory.hpp"
#include "support/process/ChildProcess.hpp"

namespace orx {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

using testing::RunResult;

// In `directory` and an empty environment (so that no COLORTERM or locale steers it), its errors apart.
RunResult runOrxscr(const std::filesystem::path& directory, const std::vector<std::string>& arguments) {
  // As the first word is the binary, a test's list starts at the subcommand.
  std::vector<std::string> words{ORXSCR_BINARY};
  words.insert(words.end(), arguments.begin(), arguments.end());
  return testing::runToEnd({.arguments = std::move(words),
                            .emptyEnvironment = true,
                            .folder = directory,
                            .errors = testing::ProcessStream::captured()});
}

std::string sauceRecord(unsigned char commentLines) {
  // The record is 128 bytes long. The title is padded with blanks to byte 104, where the number of
  // comment lines goes, and zeros fill the rest. The FF in the title is not valid UTF-8, so art in
  // UTF-8 is recognised only if the record is cut off before the encoding is judged.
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

// Only the listed cells are compared, with rows and columns counted from 1. A case names those
// that its sequences should change and often one that they should leave alone.
struct ArtCase {
  const char* name;
  std::string art;
  std::vector<ExpectedCell> cells;
  std::vector<std::string> options = {};
};

class OrxscrMake : public ::testing::TestWithParam<ArtCase> {
 protected:
  static ScreenCell cellOf(const std::string& image, int row, int column) {
    // After the 7 header bytes come rows of 80 cells, two bytes each, the character before its
    // attribute. Row 25, column 80 is at 7 + 160 * 24 + 2 * 79 = 4005, so its attribute is the
    // last of the 4007 bytes.
    const std::size_t at = 7 + 160 * static_cast<std::size_t>(row - 1) + 2 * static_cast<std::size_t>(column - 1);
    return {static_cast<std::uint8_t>(image[at]), static_cast<std::uint8_t>(image[at + 1])};
  }

  testing::TempDirectory directory;
};

TEST_P(OrxscrMake, DrawsTheArtIntoAWholeScreenImage) {
  directory.write("ART.ANS", GetParam().art);
  std::vector<std::string> arguments{"make"};
  // The options go between the subcommand and the two file names.
  arguments.insert(arguments.end(), GetParam().options.begin(), GetParam().options.end());
  arguments.insert(arguments.end(), {"ART.ANS", "USR.SCR"});
  const RunResult run = runOrxscr(directory.path(), arguments);
  ASSERT_EQ(run.exitStatus, 0) << run.errors;
  EXPECT_EQ(run.errors, "");
  const std::string image = directory.read("USR.SCR");
  // The image is always the whole screen, however short the art: 7 + 25 * 80 * 2 bytes.
  ASSERT_EQ(image.size(), 4007u);
  EXPECT_EQ(image.substr(0, 7), std::string("\xFD\x00\xB8\x00\x00\xA0\x0F", 7));
  for (const ExpectedCell& expected : GetParam().cells) {
    EXPECT_EQ(cellOf(image, expected.row, expected.column), (ScreenCell{expected.character, expected.attribute}))
        << "row " << expected.row << ", column " << expected.column;
  }
}

// An attribute is blink (80), background (three bits) and foreground (four bits), and PC colours
// number red and blue the other way round from ANSI. So 1;33;44 is bright yellow 14 on blue 1, or
// 1E, and 5;31;47 is 80 + 70 + 4 = F4. A bright background such as 104 loses its brightness and
// gives 1, just as --background 14 gives 6. Moves stop at the edge: 200 columns forward end in
// column 80.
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
                  // These are 26 rows, one more than the screen has: Y is in row 25 and Z is cut.
                  std::string art;
                  for (char row = 'A'; row <= 'Z'; ++row) art += std::string(1, row) + "\r\n";
                  return art;
                }(),
                {{1, 1, 'A', 0x07}, {25, 1, 'Y', 0x07}}},
        ArtCase{"MovesDownFarPastTheLastRowThenHome", [] {
                  std::string art;
                  // Added up, the moves come to 2,199,780,000 rows, more than a 32-bit signed
                  // integer holds. A row that was only summed would overflow before the cursor
                  // goes home.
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
        ArtCase{"SauceRecordWithoutEofMark", "Q" + sauceRecord(0), {{1, 1, 'Q', 0x07}, {1, 2, ' ', 0x07}}},
        ArtCase{"EraseToTheRowsEndFromItsStartAndWholeInTheCurrentColours",
                "ABCDE\x1B[3D\x1B[41m\x1B[K\r\nFGHIJ\x1B[2D\x1B[1K\r\nXYZ\x1B[2KQ\r\n\x1B[0K",
                {{1, 2, 'B', 0x07}, {1, 3, ' ', 0x47}, {1, 80, ' ', 0x47}, {2, 4, ' ', 0x47}, {2, 5, 'J', 0x47},
                 {3, 1, ' ', 0x47}, {3, 4, 'Q', 0x47}, {3, 80, ' ', 0x47}, {4, 1, ' ', 0x47}, {5, 1, ' ', 0x07}}},
        ArtCase{"SavedPositionIsRestored", "AB\x1B[s\x1B[5;10HX\x1B[uC\x1B[u\x1B[2BD",
                {{1, 3, 'C', 0x07}, {5, 10, 'X', 0x07}, {3, 3, 'D', 0x07}}},
        ArtCase{"LineAndColumnMoves", "\x1B[3EA\x1B[10GB\x1B[2FC\x1B[7dD\x1B[GE",
                {{4, 1, 'A', 0x07}, {4, 10, 'B', 0x07}, {2, 1, 'C', 0x07}, {7, 2, 'D', 0x07}, {7, 1, 'E', 0x07}}},
        ArtCase{"AnEditorsResetRunsAndModes", "\x1B[?7h\x1B[0;1;33;44mX\x1B[0;5;31mY\x1B[0mZ\x1B[?25l",
                {{1, 1, 'X', 0x1E}, {1, 2, 'Y', 0x84}, {1, 3, 'Z', 0x07}}},
        ArtCase{"BackgroundOptionColoursTheBlankScreenAndTheResets",
                "\x1B[31mA\x1B[0mB\x1B[44;49mC\x1B[2J",
                {{1, 1, ' ', 0x67}, {25, 80, ' ', 0x67}},
                {"--background", "6"}},
        ArtCase{"BackgroundOptionUnderTheArt", "\x1B[31mA\x1B[0mB\x1B[44;49mC",
                {{1, 1, 'A', 0x64}, {1, 2, 'B', 0x67}, {1, 3, 'C', 0x67}, {1, 4, ' ', 0x67}, {25, 80, ' ', 0x67}},
                {"--background=14"}},
        ArtCase{"NoBlink", "\x1B[5;31;47mX\x1B[25mY", {{1, 1, 'X', 0x74}, {1, 2, 'Y', 0x74}}, {"--no-blink"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A picture of 8-bit RGBA pixels, for fixtures written as PNG and JPEG files.
struct Fixture {
  int width;
  int height;
  // Rows run from the top without padding, four bytes a pixel in the order red, green, blue,
  // alpha.
  std::vector<std::uint8_t> rgba;

  Fixture(int w, int h, std::uint32_t rgbaColour) : width(w), height(h), rgba(static_cast<std::size_t>(w * h) * 4) {
    fill(0, 0, w, h, rgbaColour);
  }
  // Paints the rectangle of pixels [left, right) x [top, bottom) in 0xRRGGBBAA.
  Fixture& fill(int left, int top, int right, int bottom, std::uint32_t rgbaColour) {
    // The right and bottom edges are not included, so rectangles that share an edge do not
    // overlap. Nothing is clipped: the caller keeps the rectangle inside the picture.
    for (int y = top; y < bottom; ++y) {
      for (int x = left; x < right; ++x) {
        for (int channel = 0; channel < 4; ++channel) {
          // Channel 0 shifts by 24 bits and channel 3 by none, so AA0000FF is stored as the bytes
          // AA, 00, 00, FF.
          rgba[(static_cast<std::size_t>(y) * width + x) * 4 + channel] =
              static_cast<std::uint8_t>(rgbaColour >> (24 - 8 * channel));
        }
      }
    }
    // Returning the picture lets a test build, paint and write it in one expression.
    return *this;
  }

  void writePng(const std::filesystem::path& file) const {
    // libpng's simplified interface wants the structure zeroed and its version set before use.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    // The row stride of 0 tells libpng that the rows follow each other without gaps. A failure
    // returns from this function only, which is void because ASSERT needs that.
    ASSERT_NE(png_image_write_to_file(&image, file.c_str(), 0, rgba.data(), 0, nullptr), 0) << image.message;
  }

  // At the best quality, so that the flat colours stay near what they were.
  void writeJpeg(const std::filesystem::path& file) const {
    FILE* out = std::fopen(file.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    jpeg_compress_struct encoder{};
    jpeg_error_mgr errors{};
    // The error handler has to be in place before the encoder is created, because creating it can
    // already report an error. The standard handler ends the process on a fatal one.
    encoder.err = jpeg_std_error(&errors);
    jpeg_create_compress(&encoder);
    jpeg_stdio_dest(&encoder, out);
    encoder.image_width = static_cast<JDIMENSION>(width);
    encoder.image_height = static_cast<JDIMENSION>(height);
    // Size, components and colour space come before jpeg_set_defaults, which chooses the file's
    // own colour space from them. The fourth component is not stored, as JPEG has no transparency.
    encoder.input_components = 4;
    encoder.in_color_space = JCS_EXT_RGBA;
    jpeg_set_defaults(&encoder);
    jpeg_set_quality(&encoder, 100, TRUE);
    // This has to follow jpeg_set_defaults, which would set the sampling back to one colour value
    // for 2 by 2 pixels and blur the square's edges.
    encoder.comp_info[0].h_samp_factor = encoder.comp_info[0].v_samp_factor = 1;  // colour at every pixel
    jpeg_start_compress(&encoder, TRUE);
    while (encoder.next_scanline < encoder.image_height) {
      // libjpeg takes rows as pointers to non-const data although it only reads them here. The
      // encoder counts the lines itself, so next_scanline gives the offset of the row to hand
      // over.
      JSAMPROW row = const_cast<std::uint8_t*>(rgba.data()) + static_cast<std::size_t>(encoder.next_scanline) * width * 4;
      jpeg_write_scanlines(&encoder, &row, 1);
    }
    // Finishing writes out what is still buffered, so it comes before the encoder is destroyed.
    // The file is closed last, since libjpeg does not close it.
    jpeg_finish_compress(&encoder);
    jpeg_destroy_compress(&encoder);
    std::fclose(out);
  }
};

// These are exact colours of the PC's 16, written as RRGGBBAA, so a right conversion can show them
// with solid cells and need not mix two colours.
constexpr std::uint32_t vgaBlue = 0x0000AAFF;
constexpr std::uint32_t vgaRed = 0xAA0000FF;
constexpr std::uint32_t vgaYellow = 0xFFFF55FF;
// Its colour is black, so a conversion that ignored the alpha would draw black and not the
// background.
constexpr std::uint32_t transparent = 0x00000000;

// The one colour a cell shows all over (a blank shows its background, a full block its foreground),
// or -1 for a cell of two colours.
int solidColour(ScreenCell cell) {
  // The blink bit is masked off: a blank with attribute 9E shows 1, as one with 1E does. A full
  // block with 1E shows 14.
  if (cell.character == ' ') return (cell.attribute >> 4) & 7;
  if (cell.character == 0xDB) return cell.attribute & 15;
  // Other characters count as two colours even when their foreground and background are equal.
  return -1;
}

CellGrid gridOfImage(const std::string& image) {
  CellGrid grid;
  placeScreenImage(grid, image, "image");
  return grid;
}

// Every cell of the rows and columns (1-based, inclusive) shows `colour` all over.
std::string firstCellNotOf(const CellGrid& grid, int top, int left, int bottom, int right, int colour) {
  // The result is the text of the first wrong cell, or an empty string when there is none.
  // Comparing it with "" therefore makes a failed test print the place and the cell's bytes.
  for (int row = top; row <= bottom; ++row) {
    for (int column = left; column <= right; ++column) {
      const ScreenCell cell = grid.at(row, column);
      if (solidColour(cell) != colour) {
        char text[96];
        std::snprintf(text, sizeof text, "row %d, column %d: character %02X attribute %02X, not all colour %d", row,
                      column, cell.character, cell.attribute, colour);
        return text;
      }
    }
  }
  return "";
}

class OrxscrMakePicture : public ::testing::Test {
 protected:
  void SetUp() override {
#ifndef ORX_HAVE_CHAFA
    // Skipping in SetUp keeps the test bodies from running, so none of them needs a check of its
    // own.
    GTEST_SKIP() << "built without chafa";
#endif
  }

  // The checks are EXPECT and not ASSERT because ASSERT returns without a value, which a function
  // that returns a grid cannot do. The options go before the file names.
  CellGrid make(const std::string& picture, const std::vector<std::string>& options = {}) {
    std::vector<std::string> arguments{"make"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.insert(arguments.end(), {picture, "USR.SCR"});
    const RunResult run = runOrxscr(directory.path(), arguments);
    EXPECT_EQ(run.exitStatus, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    const std::string image = directory.read("USR.SCR");
    EXPECT_EQ(image.size(), 4007u);
    return gridOfImage(image);
  }

  testing::TempDirectory directory;
};

// A 4:3 picture fills the screen: its pixels x 16-47 of 64 are columns 21-60, y 12-35 of 48 are the
// screen's rows 6.25 to 18.75 (cells 2.4 times as tall as wide), so rows 8-18 are red throughout and
// the rows of the square's edges are split across the cell.
void expectRedSquareOnBlue(const CellGrid& grid) {
  // Rows 7 and 19 are left out between columns 21 and 60: the upper edge at 12 / 48 * 25 = 6.25
  // runs through row 7 and the lower one at 18.75 through row 19. The side edges fall at 20 and
  // 60, exactly between two columns, so no column is left out.
  EXPECT_EQ(firstCellNotOf(grid, 8, 21, 18, 60, Colour::Red), "");
  EXPECT_EQ(firstCellNotOf(grid, 1, 1, 6, 80, Colour::Blue), "");
  EXPECT_EQ(firstCellNotOf(grid, 20, 1, 25, 80, Colour::Blue), "");
  EXPECT_EQ(firstCellNotOf(grid, 7, 1, 19, 20, Colour::Blue), "");
  EXPECT_EQ(firstCellNotOf(grid, 7, 61, 19, 80, Colour::Blue), "");
  // Bit 80 of an attribute makes the cell blink, so a bright background must not be put there as
  // if it were a colour bit.
  for (const ScreenCell& cell : grid.cells()) EXPECT_EQ(cell.attribute & 0x80, 0) << "no cell blinks";
}

TEST_F(OrxscrMakePicture, ARedSquareOnBlueInAPng) {
  Fixture(64, 48, vgaBlue).fill(16, 12, 48, 36, vgaRed).writePng(directory.path() / "logo.png");
  expectRedSquareOnBlue(make("logo.png"));
}

TEST_F(OrxscrMakePicture, ARedSquareOnBlueInAJpeg) {
  Fixture(64, 48, vgaBlue).fill(16, 12, 48, 36, vgaRed).writeJpeg(directory.path() / "logo.jpg");
  // The encoding is lossy and the reds and blues come back only nearly right, yet the cells must
  // be the same solid palette colours as from the PNG.
  expectRedSquareOnBlue(make("logo.jpg"));
}

TEST_F(OrxscrMakePicture, AWidePictureIsFittedWholeWithMarginsInTheBackground) {
  // 16:9 on the 4:3 screen: three quarters of its height, rows 4.2-21.8, the rest in the margins.
  Fixture(160, 90, vgaYellow).writePng(directory.path() / "wide.png");
  const CellGrid grid = make("wide.png", {"--background", "1"});
  // The picture takes 25 * 3 / 4 = 18.75 rows, which leaves 3.125 above and below. Its edges run
  // through rows 4 and 22, so those two are not checked.
  EXPECT_EQ(firstCellNotOf(grid, 1, 1, 3, 80, Colour::Blue), "");
  EXPECT_EQ(firstCellNotOf(grid, 5, 1, 21, 80, Colour::Yellow), "");
  EXPECT_EQ(firstCellNotOf(grid, 23, 1, 25, 80, Colour::Blue), "");
}

TEST_F(OrxscrMakePicture, TransparentPixelsTakeTheBackground) {
  // The picture is 4:3 and fills the screen without margins. Its red half of 20 pixels in 40 is
  // columns 1 to 40, and the rest has nothing of its own to show.
  Fixture(40, 30, transparent).fill(0, 0, 20, 30, vgaRed).writePng(directory.path() / "half.png");
  const CellGrid grid = make("half.png", {"--background=2"});
  EXPECT_EQ(firstCellNotOf(grid, 1, 1, 25, 40, Colour::Red), "");
  EXPECT_EQ(firstCellNotOf(grid, 1, 41, 25, 80, Colour::Green), "");
}

// These tests are outside the fixture that skips without chafa, so they run in every build.
TEST(OrxscrMakePictureFiles, DamagedOrUnknownPicturesAndBadOptionsAreRefused) {
  const testing::TempDirectory directory;
  // The file ends after 16 bytes: 8 of signature, 4 of length and the 4 letters of the first
  // chunk's name. It is recognised as a PNG and fails only when its contents are read.
  directory.write("cut.png", std::string("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR", 16));
  directory.write("cut.jpg", "\xFF\xD8\xFF\xE0");
  directory.write("USR.SCR", "old image");
  for (const char* picture : {"cut.png", "cut.jpg"}) {
    const RunResult run = runOrxscr(directory.path(), {"make", picture, "USR.SCR"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_THAT(run.errors, StartsWith("orxscr: " + std::string(picture) + ": damaged "));
    EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1);
    // The picture is read before the output is touched, so a failure leaves the old image as it
    // was.
    EXPECT_EQ(directory.read("USR.SCR"), "old image");
  }
  // The refusals cover a number above 15, a file name taken as the number, no number at all and an
  // option that make does not have. The picture named is damaged and would give status 1, so
  // status 2 shows that the command line is judged first.
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {"make", "--background", "16", "cut.png", "USR.SCR"},
           {"make", "--background", "cut.png", "USR.SCR"},
           {"make", "--background"},
           {"make", "--blink", "cut.png", "USR.SCR"}}) {
    const RunResult run = runOrxscr(directory.path(), arguments);
    EXPECT_EQ(run.exitStatus, 2) << ::testing::PrintToString(arguments);
    EXPECT_THAT(run.errors, StartsWith("orxscr: "));
    EXPECT_EQ(directory.read("USR.SCR"), "old image");
  }
}

// A picture of another format, or a file named as a picture that is none, drawn as ANSI art would
// give a title of garbage and status 0.
TEST(OrxscrMakePictureFiles, OtherPictureFormatsAndFilesNamedAsPicturesAreNotReadAsArt) {
  const testing::TempDirectory directory;
  directory.write("USR.SCR", "old image");
  // This header and the next contain zero bytes, so their lengths are given; otherwise the strings
  // would end at the first zero.
  const std::string webp = std::string("RIFF\x1A\0\0\0WEBPVP8 ", 16);
  const std::string bmp = std::string("BM\x36\x00\x0C\0\0\0\0\0\x36\0\0\0", 14);
  // The bytes decide the kind, not the name: the GIF saved as logo.png is still called a GIF. The
  // name counts only when the bytes are no known picture, and then in capitals too, as logo.JPG
  // shows.
  for (const auto& [name, bytes, problem] : std::vector<std::tuple<std::string, std::string, std::string>>{
           {"logo.gif", "GIF89a\x01\0\x01\0", "a GIF picture: make reads PNG and JPEG pictures (save it as PNG)"},
           {"logo.png", "GIF87a\x01\0\x01\0", "a GIF picture: make reads PNG and JPEG pictures (save it as PNG)"},
           {"logo.webp", webp, "a WebP picture: make reads PNG and JPEG pictures (save it as PNG)"},
           {"logo.bmp", bmp, "a BMP picture: make reads PNG and JPEG pictures (save it as PNG)"},
           {"logo.JPG", "text saved under a picture's name", "not a PNG or JPEG picture, though named as one"}}) {
    directory.write(name, bytes);
    const RunResult run = runOrxscr(directory.path(), {"make", name, "USR.SCR"});
    EXPECT_EQ(run.exitStatus, 1) << name;
    EXPECT_EQ(run.errors, "orxscr: " + name + ": " + problem + "\n");
    EXPECT_EQ(directory.read("USR.SCR"), "old image");
  }
  // Art that merely starts with the same letters is art.
  directory.write("BMX.ANS", "BMX RACING\r\n");
  // BM alone does not make a bitmap: this text begins with the same two letters and is drawn.
  EXPECT_EQ(runOrxscr(directory.path(), {"make", "BMX.ANS", "USR.SCR"}).exitStatus, 0);
}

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
  const RunResult run = runOrxscr(directory.path(), {"make", "BAD.ANS", "USR.SCR"});
  EXPECT_EQ(run.exitStatus, 1);
  // The whole error output is compared, so a second line or another wording fails as well.
  EXPECT_EQ(run.errors, "orxscr: BAD.ANS: " + GetParam().message + "\n");
  EXPECT_EQ(directory.read("USR.SCR"), "old image");
  // The two entries are the art and the old image. A temporary file left by the failed run would
  // be a third.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory.path()), {}), 2) << "no file left behind";
}

// Offsets count bytes from 0 and point at the start of what is refused: two letters before ESC
// give 2, and so does one U+00E9, which takes two bytes in UTF-8. A sequence is refused whole even
// if part of it is known, as with the 0 in 0;7. The literal before D is split because D is a
// hexadecimal digit.
INSTANTIATE_TEST_SUITE_P(
    BadArt, OrxscrMakeRefuses,
    ::testing::Values(
        BadArtCase{"EraseInLineOfNoKnownPart", "ab\x1B[3K", "unknown escape sequence ESC [3K at byte offset 2"},
        BadArtCase{"SaveWithAParameter", "\x1B[1s", "unknown escape sequence ESC [1s at byte offset 0"},
        BadArtCase{"ReverseVideo", "\x1B[0;7m", "unknown escape sequence ESC [0;7m at byte offset 0"},
        BadArtCase{"PrivateMode", "\x1B[?1049h", "unknown escape sequence ESC [?1049h at byte offset 0"},
        BadArtCase{"EscapeWithoutBracket", "\x1B" "D", "unknown escape sequence ESC D at byte offset 0"},
        BadArtCase{"SequenceCutShortByTheEnd", "x\x1B[3", "unknown escape sequence ESC [3 at byte offset 1"},
        BadArtCase{"Utf8CharacterWithoutCp437Form", "\xC3\xA9\xE2\x82\xAC",
                   "character U+20AC at byte offset 2 has no code page 437 form"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OrxscrMakeFiles, AMissingArtFileIsNamed) {
  const testing::TempDirectory directory;
  const RunResult run = runOrxscr(directory.path(), {"make", "NONE.ANS", "USR.SCR"});
  EXPECT_EQ(run.exitStatus, 1);
  // The reason is the system's own text for the error, put after the name as it was given.
  EXPECT_EQ(run.errors, "orxscr: NONE.ANS: cannot read: No such file or directory\n");
  EXPECT_FALSE(directory.exists("USR.SCR"));
}

TEST(OrxscrMakeFiles, AnImageThatCannotBeWrittenIsNamed) {
  const testing::TempDirectory directory;
  directory.write("ART.ANS", "art");
  const RunResult run = runOrxscr(directory.path(), {"make", "ART.ANS", "NODIR/USR.SCR"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.errors, "orxscr: NODIR/USR.SCR: cannot write: No such file or directory\n");
}

TEST(OrxscrMakeFiles, AnImageReplacesAnOlderOne) {
  const testing::TempDirectory directory;
  directory.write("ART.ANS", "new");
  // The old file is longer than an image, so bytes left over from it would show in the size.
  directory.write("USR.SCR", std::string(5000, 'o'));
  ASSERT_EQ(runOrxscr(directory.path(), {"make", "ART.ANS", "USR.SCR"}).exitStatus, 0);
  const std::string image = directory.read("USR.SCR");
  ASSERT_EQ(image.size(), 4007u);
  // Past the 7 header bytes each cell is a letter and its attribute 07. The literals are split
  // because the e would otherwise be read as part of the escape before it.
  EXPECT_EQ(image.substr(7, 6), std::string("n\x07" "e\x07" "w\x07"));
}

TEST(OrxscrUsage, BadCommandLinesGiveOneLineAndStatus2) {
  const testing::TempDirectory directory;
  // Besides missing and surplus words these are an unknown look, a look option out of its range, a
  // size without a height, a width of 0 and --size without a value. None of the files exists, so
  // status 2 and not 1 means that the arguments are checked before a file is opened.
  const std::vector<std::vector<std::string>> badCommandLines{
      {}, {"make"}, {"make", "A.ANS"}, {"make", "A.ANS", "B.SCR", "C"}, {"show"}, {"png"}, {"png", "A.SCR"}, {"png", "A.SCR", "A.png", "B"}, {"draw", "A.ANS"}, {"--frob"},
      {"png", "--look", "sepia", "A.SCR", "A.png"}, {"png", "--look-option", "bloom=2", "A.SCR", "A.png"},
      {"png", "--size", "640", "A.SCR", "A.png"}, {"png", "--size", "0x480", "A.SCR", "A.png"},
      {"png", "A.SCR", "A.png", "--size"}};
  for (const auto& arguments : badCommandLines) {
    const RunResult run = runOrxscr(directory.path(), arguments);
    EXPECT_EQ(run.exitStatus, 2) << ::testing::PrintToString(arguments);
    EXPECT_THAT(run.errors, StartsWith("orxscr: "));
    // One line only: a mistake is named without printing the whole usage after it.
    EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1);
    EXPECT_EQ(run.output, "");
  }
}

TEST(OrxscrUsage, HelpGoesToStandardOutput) {
  const testing::TempDirectory directory;
  const RunResult run = runOrxscr(directory.path(), {"--help"});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_THAT(run.output, HasSubstr("orxscr make [--background N] [--no-blink] PICTURE OUT.SCR"));
  EXPECT_THAT(run.output, HasSubstr("orxscr show [--no-wait] FILE.SCR"));
  EXPECT_THAT(run.output, HasSubstr("orxscr png FILE.SCR OUT.png"));
  EXPECT_EQ(run.errors, "");
}

TEST(OrxscrUsage, VersionGoesToStandardOutput) {
  const testing::TempDirectory directory;
  const RunResult run = runOrxscr(directory.path(), {"--version"});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.output, std::string("orxscr ") + programVersion + "\n");
  EXPECT_EQ(run.errors, "");
}

// Every glyph and every attribute once: cell k holds glyph k mod 256 in attribute (k * 7) mod 256.
std::string everyGlyphAndAttributeImage() {
  std::string image("\xFD\x00\xB8\x00\x00\xA0\x0F", 7);
  // As 7 and 256 share no factor, k * 7 mod 256 takes each of the 256 values once before it
  // repeats. The 2000 cells go through that more than seven times. Cells 256 apart are equal, so a
  // glyph comes with the same attribute each time: glyph 1 with 07, glyph 37 with 03.
  for (int k = 0; k < screenRows * screenColumns; ++k) {
    image += static_cast<char>(k % 256);
    image += static_cast<char>(k * 7 % 256);
  }
  return image;
}

int ansiIndex(int pcColour) {
  // The PC's lowest colour bit is blue and ANSI's is red, so those two change places, while green
  // and the bright bit stay. PC blue 1 becomes ANSI 4, and yellow 14 becomes 3 + 8 = 11.
  static constexpr int ansiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return ansiOfPc[pcColour & 7] + (pcColour & 8);
}

// A default or RGB colour gives -1, which matches no palette index, so the comparison fails and
// does not read the wrong member of the union.
int indexOf(const VTermColor& colour) { return VTERM_COLOR_IS_INDEXED(&colour) ? colour.indexed.idx : -1; }

TEST(OrxscrShow, DrawsEveryGlyphColourAndBlinkOfTheImage) {
  const testing::TempDirectory directory;
  directory.write("USR.SCR", everyGlyphAndAttributeImage());
  const RunResult run = runOrxscr(directory.path(), {"show", "USR.SCR"});
  ASSERT_EQ(run.exitStatus, 0) << run.errors;
  // One row more than the picture, for the line end that show writes at its end.
  testing::EmulatedTerminal terminal(screenRows + 1, screenColumns);
  terminal.feed(run.output);
  for (int row = 1; row <= screenRows; ++row) {
    for (int column = 1; column <= screenColumns; ++column) {
      // This is the cell's number in everyGlyphAndAttributeImage, from which the glyph and
      // attribute are worked out again and not read from the file.
      const int k = (row - 1) * screenColumns + (column - 1);
      const auto glyph = static_cast<std::uint8_t>(k % 256);
      const int attribute = k * 7 % 256;
      const VTermScreenCell cell = terminal.screenCell(row, column);
      SCOPED_TRACE("row " + std::to_string(row) + ", column " + std::to_string(column));
      // The background has three bits; the bit above them is blinking, which is checked
      // separately.
      EXPECT_EQ(indexOf(cell.bg), ansiIndex((attribute >> 4) & 7));
      if (isBlankGlyph(glyph)) {
        // A terminal may keep a blank as no character or as a space. Its foreground and blinking
        // cannot be seen, so only the background checked above counts.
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
  directory.write("HEADER.SCR", std::string("\xFD\x00\xB8\x00", 4));
  directory.write("USR.SCR", everyGlyphAndAttributeImage());
  // Two files are too short in different ways, one in the header and one in the cells. The others
  // are paths that lead to no image file, each with a reason of its own.
  const struct {
    const char* file;
    std::string message;
  } cases[] = {
      {"SHORT.SCR", "orxscr: SHORT.SCR: image too short: 9 bytes, the header asks for 4007\n"},
      {"HEADER.SCR", "orxscr: HEADER.SCR: image too short: 4 bytes, a header takes 7\n"},
      {"MISSING.SCR", "orxscr: MISSING.SCR: image not found\n"},
      // The path as it stands: orxterm's capital letters are for the names it looks up itself.
      {"usr.scr", "orxscr: usr.scr: image not found\n"},
      {"NODIR/USR.SCR", "orxscr: NODIR/USR.SCR: image unreadable: no folder NODIR\n"},
      {".", "orxscr: .: image unreadable: a folder, not an image file\n"},
  };
  for (const auto& bad : cases) {
    const RunResult run = runOrxscr(directory.path(), {"show", bad.file});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.errors, bad.message);
    // Nothing may be drawn before the image has been accepted, so standard output stays empty.
    EXPECT_EQ(run.output, "");
  }
  // The editor starts a missing file blank, but not one in a folder that is not there.
  const RunResult edit = runOrxscr(directory.path(), {"edit", "NODIR/USR.SCR"});
  EXPECT_EQ(edit.exitStatus, 1);
  EXPECT_EQ(edit.errors, "orxscr: NODIR/USR.SCR: image unreadable: no folder NODIR\n");
}

TEST(OrxscrShow, OpensThePathItIsGivenAsItStands) {
  const testing::TempDirectory directory;
  std::filesystem::create_directory(directory.path() / "titles");
  // Both the folder and the file have lower-case names, which must be opened as given and not
  // turned into capitals.
  directory.write("titles/z.scr", everyGlyphAndAttributeImage());
  const RunResult run = runOrxscr(directory.path(), {"show", "titles/z.scr"});
  EXPECT_EQ(run.exitStatus, 0) << run.errors;
  EXPECT_EQ(run.errors, "");
  EXPECT_NE(run.output, "");
}

TEST(OrxscrPng, DrawsTheImageAsTheWindowShowsIt) {
  // The expected pixels need the font from this machine; without it there is nothing to compare
  // with.
  if (!std::filesystem::exists(defaultFontFile())) GTEST_SKIP() << defaultFontFile() << " is missing";
  const testing::TempDirectory directory;
  directory.write("USR.SCR", everyGlyphAndAttributeImage());
  // The run has to replace this file, which is no PNG and could not be read back.
  directory.write("OUT.png", "old picture");
  const RunResult run = runOrxscr(directory.path(), {"png", "USR.SCR", "OUT.png"});
  ASSERT_EQ(run.exitStatus, 0) << run.errors;
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(run.output, "");

  CellGrid grid;
  // The expected picture comes from the same file through the window's own rasteriser. The test
  // therefore shows that the command uses it in the right way, not that the glyphs themselves are
  // drawn well.
  loadScreenImage(grid, directory.path(), "USR.SCR");
  const PsfFont font = PsfFont::load(defaultFontFile());
  // Cells 9 pixels wide make 80 * 9 = 720 across, and 400 lines over 25 rows leave 16 for each.
  const TextRasterizer rasterizer(font, 9);
  std::vector<std::uint32_t> expected(720 * 400);
  rasterizer.draw(grid, {}, {.glyphsShown = true, .cursorShown = false}, expected);
  const Picture picture = testing::readPngFile(directory.path() / "OUT.png");
  EXPECT_EQ(picture.width, 720);
  EXPECT_EQ(picture.height, 400);
  // Comparing inside EXPECT_TRUE keeps a failure from printing the 288,000 pixels of both
  // pictures.
  EXPECT_TRUE(picture.pixels == expected) << "the PNG's pixels differ from the rasteriser's";
  // The two entries are the image and the PNG, so the run has left no temporary file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory.path()), {}), 2) << "no file left behind";
}

// A look, at a size: the window's picture of the image full screen on such a screen.
TEST(OrxscrPng, DrawsTheImageInALookAtASize) {
  if (!std::filesystem::exists(defaultFontFile())) GTEST_SKIP() << defaultFontFile() << " is missing";
  const testing::TempDirectory directory;
  directory.write("USR.SCR", everyGlyphAndAttributeImage());
  const RunResult run = runOrxscr(directory.path(), {"png", "--look", "amber", "--look-option", "curvature=0",
                                                         "--size", "400x300", "USR.SCR", "OUT.png"});
  ASSERT_EQ(run.exitStatus, 0) << run.errors;
  CellGrid grid;
  loadScreenImage(grid, directory.path(), "USR.SCR");
  const PsfFont font = PsfFont::load(defaultFontFile());
  const TextRasterizer rasterizer(font, 9);
  // The plain picture is made first at its own size; the look is then applied to it while it is
  // fitted to 400 by 300.
  const Picture screen = rasterizer.picture(grid, {}, {.glyphsShown = true, .cursorShown = false});
  Look amber = lookNamed("amber");
  // The same option has to be set here as on the command line, or the two pictures would differ in
  // shape.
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
      {{"png", "MISSING.SCR", "OUT.png"}, "orxscr: MISSING.SCR: image not found\n"},
      {{"png", "USR.SCR", "NODIR/OUT.png"}, "orxscr: NODIR/OUT.png: cannot write: No such file or directory\n"},
  };
  for (const auto& bad : cases) {
    const RunResult run = runOrxscr(directory.path(), bad.arguments);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.errors, bad.message);
    // Neither a missing image nor a missing output folder may leave a picture in the folder
    // itself.
    EXPECT_FALSE(directory.exists("OUT.png"));
  }
}

}  // namespace
}  // namespace orx
