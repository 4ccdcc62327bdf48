/*
 * Tests how TextRasterizer turns a CellGrid, a cursor and the blink phases into 32-bit pixels.
 * Fonts of marked glyphs are written to disk and loaded through PsfFont, then drawn into buffers
 * that the tests own. Single cells are read back as text pictures and compared row by row, while
 * other tests check colours, screen size, refused arguments and partial redraws. Screen positions
 * count from 1, pixel offsets from 0.
 */
#include "console/window/TextRasterizer.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "TestFonts.hpp"
#include "console/Colour.hpp"
#include "support/TempDirectory.hpp"

namespace orx {
namespace {

PsfFont loadCodePageFont(int height) {
  const testing::TempDirectory directory;
  directory.write("font.psf", testing::codePageFont(height, true).psf2());
  return PsfFont::load(directory.path() / "font.psf");
}

// A black screen of blank cells (code 0 is blank in a font with a table) with one cell set.
CellGrid gridWithOneCell(ScreenPosition at, ScreenCell cell) {
  CellGrid grid;
  // Attribute 0 is black on black, so every pixel outside the one set cell must come out as 0. The
  // drawing test counts on this.
  grid.cells().fill({0x00, 0x00});
  grid.at(at.row, at.column) = cell;
  return grid;
}

// The cell's pixels as rows of '#' (the foreground colour), '.' (the background colour) and '?'
// (anything else).
std::vector<std::string> cellPicture(const TextRasterizer& rasterizer, const std::vector<std::uint32_t>& pixels,
                                     int cellWidth, int cellHeight, ScreenPosition at, std::uint32_t foreground,
                                     std::uint32_t background) {
  std::vector<std::string> picture;
  for (int y = 0; y < cellHeight; ++y) {
    std::string line;
    for (int x = 0; x < cellWidth; ++x) {
      // Positions start at 1, hence the subtractions. With cells of 9 x 16, position {7, 33}
      // begins at pixel row 6 * 16 = 96 and pixel column 32 * 9 = 288.
      const std::uint32_t pixel = pixels[static_cast<std::size_t>(((at.row - 1) * cellHeight + y) * rasterizer.width() +
                                                                  (at.column - 1) * cellWidth + x)];
      // The foreground is compared first, so a cell with two equal colours would read as all '#'.
      // The cases use attributes whose two colours differ.
      line += pixel == foreground ? '#' : pixel == background ? '.' : '?';
    }
    picture.push_back(line);
  }
  return picture;
}

// The picture with `blankRows` rows of background appended.
std::vector<std::string> withBlankRows(std::vector<std::string> rows, int width, int blankRows) {
  rows.insert(rows.end(), static_cast<std::size_t>(blankRows), std::string(static_cast<std::size_t>(width), '.'));
  return rows;
}

// The low four bits of the attribute are the foreground, the next three the background, and the
// top bit makes the glyph blink. The picture needs one string for each font row, each as long as
// the cell is wide.
struct CellCase {
  const char* name;
  std::uint8_t code;
  std::uint8_t attribute;
  int fontHeight;
  int cellWidth;
  BlinkPhases phases;
  CursorShape cursor;
  std::vector<std::string> picture;
};

// The first flag says whether blinking glyphs are shown, the second whether the cursor is.
constexpr BlinkPhases allShown{true, true};
constexpr BlinkPhases glyphsHidden{false, true};
constexpr BlinkPhases cursorHidden{true, false};

// Rows of the marked glyphs: #......# ####.... .......# then the code's bits, blank below.
const std::vector<std::string> letterA9 = withBlankRows(
    {"#......#.", "####.....", ".......#.", ".#.....#."}, 9, 12);
// 0xC4 is 11000100 in binary, which gives the row ##...#.. and a blank ninth column. The first and
// third rows end in a set eighth pixel, and there the ninth column repeats it.
const std::vector<std::string> boxC4 = withBlankRows(
    {"#......##", "####.....", ".......##", "##...#..."}, 9, 12);

// Fills the rows from first up to but not including end, across the whole cell width, so the ninth
// column belongs to the cursor too.
std::vector<std::string> withCursorRows(std::vector<std::string> picture, int first, int end) {
  for (int y = first; y < end; ++y) picture[static_cast<std::size_t>(y)] = std::string(picture[0].size(), '#');
  return picture;
}

// The eighth column is repeated for codes 0xC0 to 0xDF; 0xBF and 0xE0 test the codes just outside
// that range. The underline cursor depends on the font height: rows 13 and 14 of 16, 11 and 12 of
// 14, but only row 6 of 8. Attributes 0xF1 and 0x71 have the same colours and differ only in the
// blink bit.
const CellCase cellCases[] = {
    {"Letter", 'A', 0x1E, 16, 9, allShown, CursorShape::hidden, letterA9},
    {"PictureCode01", 0x01, 0x1E, 16, 9, allShown, CursorShape::hidden,
     withBlankRows({"#......#.", "####.....", ".......#.", ".......#."}, 9, 12)},
    {"BoxCodeRepeatsTheEighthColumn", 0xC4, 0x1E, 16, 9, allShown, CursorShape::hidden, boxC4},
    {"FirstBoxCode", 0xC0, 0x1E, 16, 9, allShown, CursorShape::hidden,
     withBlankRows({"#......##", "####.....", ".......##", "##......."}, 9, 12)},
    {"LastBoxCode", 0xDF, 0x1E, 16, 9, allShown, CursorShape::hidden,
     withBlankRows({"#......##", "####.....", ".......##", "##.######"}, 9, 12)},
    {"BelowTheBoxCodes", 0xBF, 0x1E, 16, 9, allShown, CursorShape::hidden,
     withBlankRows({"#......#.", "####.....", ".......#.", "#.######."}, 9, 12)},
    {"AboveTheBoxCodes", 0xE0, 0x1E, 16, 9, allShown, CursorShape::hidden,
     withBlankRows({"#......#.", "####.....", ".......#.", "###......"}, 9, 12)},
    {"VerticalLineB3IsNoBoxCode", 0xB3, 0x1E, 16, 9, allShown, CursorShape::hidden,
     withBlankRows({"#......#.", "####.....", ".......#.", "#.##..##."}, 9, 12)},
    {"EightPixelCells", 0xC4, 0x1E, 16, 8, allShown, CursorShape::hidden,
     withBlankRows({"#......#", "####....", ".......#", "##...#.."}, 8, 12)},
    {"BlinkingGlyphShown", 'A', 0xF1, 16, 9, allShown, CursorShape::hidden, letterA9},
    {"BlinkingGlyphHiddenLeavesTheBackground", 'A', 0xF1, 16, 9, glyphsHidden, CursorShape::hidden,
     withBlankRows({}, 9, 16)},
    {"SteadyGlyphInTheHiddenPhase", 'A', 0x71, 16, 9, glyphsHidden, CursorShape::hidden, letterA9},
    {"UnderlineCursor", 'A', 0x1E, 16, 9, allShown, CursorShape::underline, withCursorRows(letterA9, 13, 15)},
    {"HalfBlockCursor", 0xC4, 0x1E, 16, 9, allShown, CursorShape::halfBlock, withCursorRows(boxC4, 8, 16)},
    {"CursorInItsOffPhase", 'A', 0x1E, 16, 9, cursorHidden, CursorShape::underline, letterA9},
    {"CursorOverAHiddenBlinkingGlyph", 'A', 0xF1, 16, 9, glyphsHidden, CursorShape::underline,
     withCursorRows(withBlankRows({}, 9, 16), 13, 15)},
    {"Font8x14Underline", 'A', 0x1E, 14, 9, allShown, CursorShape::underline,
     withCursorRows(withBlankRows({"#......#.", "####.....", ".......#.", ".#.....#."}, 9, 10), 11, 13)},
    {"Font8x8Underline", 'A', 0x1E, 8, 8, allShown, CursorShape::underline,
     withCursorRows(withBlankRows({"#......#", "####....", ".......#", ".#.....#"}, 8, 4), 6, 7)},
};

class TextRasterizerCell : public ::testing::TestWithParam<CellCase> {};

TEST_P(TextRasterizerCell, DrawsThePictureAndNothingElse) {
  const CellCase& c = GetParam();
  const PsfFont font = loadCodePageFont(c.fontHeight);
  const TextRasterizer rasterizer(font, c.cellWidth);
  ASSERT_EQ(rasterizer.width(), 80 * c.cellWidth);
  ASSERT_EQ(rasterizer.height(), 25 * c.fontHeight);
  const ScreenPosition at{7, 33};
  // The filler is neither black nor one of the palette's colours. A pixel left undrawn shows as
  // '?' inside the cell and is missing from the black count outside it.
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(rasterizer.width() * rasterizer.height()), 0x123456);
  rasterizer.draw(gridWithOneCell(at, {c.code, c.attribute}), {at, c.cursor}, c.phases, pixels);

  const auto colour = [](int number) {
    const Rgb rgb = vgaPalette[static_cast<std::size_t>(number)];
    // Packs a palette entry as 0xRRGGBB, the pixel format expected from draw.
    return std::uint32_t{rgb.red} << 16 | std::uint32_t{rgb.green} << 8 | rgb.blue;
  };
  const std::vector<std::string> picture = cellPicture(rasterizer, pixels, c.cellWidth, c.fontHeight, at,
                                                       colour(c.attribute & 15), colour(c.attribute >> 4 & 7));
  EXPECT_EQ(picture, c.picture) << ::testing::PrintToString(picture);
  // None of the cases uses black inside its cell, so black pixels may only lie outside it. For a 9
  // x 16 cell that makes 288000 - 144 = 287856.
  std::size_t blackElsewhere = 0;
  for (std::uint32_t pixel : pixels) blackElsewhere += pixel == 0 ? 1 : 0;
  EXPECT_EQ(blackElsewhere, pixels.size() - static_cast<std::size_t>(c.cellWidth * c.fontHeight));
}

INSTANTIATE_TEST_SUITE_P(Cells, TextRasterizerCell, ::testing::ValuesIn(cellCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TextRasterizer, ColoursAreTheVgaShades) {
  const PsfFont font = loadCodePageFont(16);
  const TextRasterizer rasterizer(font, 9);
  CellGrid grid;
  // Attribute k goes into cell k, so the 256 attributes take up the first three screen rows and 16
  // cells of the fourth.
  for (int k = 0; k < 256; ++k) grid.cells()[static_cast<std::size_t>(k)] = {'A', static_cast<std::uint8_t>(k)};
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(rasterizer.width() * rasterizer.height()));
  rasterizer.draw(grid, {}, allShown, pixels);
  // The top left pixel of every marked glyph is set; the one below it is not.
  const auto foregroundOf = [&](int k) { return pixels[static_cast<std::size_t>(k / 80 * 16 * 720 + k % 80 * 9)]; };
  // Looks two rows down, because the marked glyph's second row, 0xF0, also sets the left pixel.
  // The third row, 0x01, leaves it clear.
  const auto backgroundOf = [&](int k) { return pixels[static_cast<std::size_t>((k / 80 * 16 + 2) * 720 + k % 80 * 9)]; };
  const std::map<int, std::uint32_t> shades = {{0, 0x000000}, {1, 0x0000AA}, {2, 0x00AA00}, {3, 0x00AAAA},
                                               {4, 0xAA0000}, {5, 0xAA00AA}, {6, 0xAA5500}, {7, 0xAAAAAA},
                                               {8, 0x555555}, {9, 0x5555FF}, {10, 0x55FF55}, {11, 0x55FFFF},
                                               {12, 0xFF5555}, {13, 0xFF55FF}, {14, 0xFFFF55}, {15, 0xFFFFFF}};
  for (int k = 0; k < 256; ++k) {
    EXPECT_EQ(foregroundOf(k), shades.at(k & 15)) << "attribute " << k;
    EXPECT_EQ(backgroundOf(k), shades.at(k >> 4 & 7)) << "attribute " << k;
  }
}

TEST(TextRasterizer, Font8x14MakesA720x350Screen) {
  const PsfFont font = loadCodePageFont(14);
  const TextRasterizer rasterizer(font, 9);
  EXPECT_EQ(rasterizer.width(), 720);
  EXPECT_EQ(rasterizer.height(), 350);
  std::vector<std::uint32_t> pixels(720 * 350);
  // The last cell tests the far corner: its glyph starts at pixel row 24 * 14 = 336 and column 79
  // * 9 = 711, and the cursor must reach the very last pixel of the buffer.
  const ScreenPosition lastCell{25, 80};
  rasterizer.draw(gridWithOneCell(lastCell, {'A', 0x0F}), {lastCell, CursorShape::halfBlock}, allShown, pixels);
  EXPECT_EQ(pixels[24 * 14 * 720 + 79 * 9], 0xFFFFFFu) << "the glyph's top left pixel";
  EXPECT_EQ(pixels.back(), 0xFFFFFFu) << "the cursor's bottom right pixel";
}

TEST(TextRasterizer, RefusesOtherCellWidthsAndShortBuffers) {
  const PsfFont font = loadCodePageFont(16);
  EXPECT_THROW(TextRasterizer(font, 10), std::invalid_argument);
  EXPECT_THROW(TextRasterizer(font, 7), std::invalid_argument);
  // One pixel less than a 720 x 400 screen needs.
  std::vector<std::uint32_t> pixels(720 * 400 - 1);
  EXPECT_THROW(TextRasterizer(font, 9).draw(CellGrid(), {}, allShown, pixels), std::invalid_argument);
  // With the buffer now large enough, only the row range can be the cause of the refusals below.
  // Valid rows are 1 to 25, so 0 and 26 are each just outside.
  pixels.resize(720 * 400);
  EXPECT_THROW(TextRasterizer(font, 9).drawRows(CellGrid(), {}, allShown, 0, 3, pixels), std::invalid_argument);
  EXPECT_THROW(TextRasterizer(font, 9).drawRows(CellGrid(), {}, allShown, 24, 26, pixels), std::invalid_argument);
}

// Rows drawn over the picture of another screen: those rows as the whole picture of the new screen
// has them, the rest still the old picture.
TEST(TextRasterizer, DrawsOnlyTheRowsAskedFor) {
  const PsfFont font = loadCodePageFont(16);
  const TextRasterizer rasterizer(font, 9);
  CellGrid before;
  CellGrid after;
  for (std::size_t k = 0; k < after.cells().size(); ++k) {
    // Since 7 and 13 are odd, both patterns run through all 256 codes before repeating, and the
    // two screens differ in most cells. The new screen also uses every attribute, including the
    // blinking ones.
    before.cells()[k] = {static_cast<std::uint8_t>(k * 7 % 256), 0x1E};
    after.cells()[k] = {static_cast<std::uint8_t>(k * 13 % 256), static_cast<std::uint8_t>(k % 256)};
  }
  const CursorView cursor{{12, 40}, CursorShape::halfBlock};
  const auto size = static_cast<std::size_t>(rasterizer.width() * rasterizer.height());
  std::vector<std::uint32_t> old(size);
  std::vector<std::uint32_t> whole(size);
  rasterizer.draw(before, {}, allShown, old);
  rasterizer.draw(after, cursor, glyphsHidden, whole);
  // The ranges cover the first row, the last row, the whole screen, and rows 11 to 13 around the
  // cursor in row 12.
  for (const auto& [first, last] : {std::pair{1, 1}, std::pair{11, 13}, std::pair{25, 25}, std::pair{1, 25}}) {
    // Each range starts from a fresh copy of the old picture, so pixels drawn for an earlier range
    // cannot hide a mistake.
    std::vector<std::uint32_t> pixels = old;
    rasterizer.drawRows(after, cursor, glyphsHidden, first, last, pixels);
    const auto rowsStart = static_cast<std::size_t>((first - 1) * 16 * rasterizer.width());
    // The last row is included: rows 11 to 13 cover pixels 10 * 16 * 720 = 115200 up to, but not
    // including, 13 * 16 * 720 = 149760.
    const auto rowsEnd = static_cast<std::size_t>(last * 16 * rasterizer.width());
    for (std::size_t k = 0; k < size; ++k) {
      const bool drawn = k >= rowsStart && k < rowsEnd;
      ASSERT_EQ(pixels[k], drawn ? whole[k] : old[k]) << "rows " << first << "-" << last << ", pixel " << k;
    }
  }
}

}  // namespace
}  // namespace orx
