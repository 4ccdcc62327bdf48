/*
 * Converts between the bytes of a screen image file and the character and attribute cells of the
 * grid. Loading computes a screen address for each data byte and drops those outside the text
 * screen, so an image may cover just part of it. Saving writes the whole screen from its first
 * address, in the layout that loading reads back.
 */
#include "console/ScreenImage.hpp"

#include <cstdint>

#include "console/ConsoleFailure.hpp"

namespace orx {

namespace {

constexpr std::uint8_t imageMark = 0xFD;
constexpr std::uint16_t textScreenSegment = 0xB800;
constexpr std::uint32_t screenAddress = 0xB8000;
constexpr std::uint32_t screenBytes = screenRows * screenColumns * 2;

// The casts to unsigned keep a byte such as B8 from being sign-extended into the high bits. Bytes
// 00 B8 give B800.
std::uint16_t wordAt(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[at]) |
                                    (static_cast<std::uint8_t>(bytes[at + 1]) << 8));
}

void appendWord(std::string& bytes, std::uint16_t word) {
  bytes += static_cast<char>(word & 0xFF);
  bytes += static_cast<char>(word >> 8);
}

}  // namespace

void placeScreenImage(CellGrid& grid, std::string_view fileBytes, const std::string& fileName) {
  using Kind = ScreenImageFailure::Kind;
  if (fileBytes.size() < screenImageHeaderSize) {
    throw ScreenImageFailure(Kind::imageTooShort, fileName,
                             ScreenImageShortfall{fileBytes.size(), screenImageHeaderSize, true});
  }
  const std::uint16_t segment = wordAt(fileBytes, 1);
  const std::uint16_t offset = wordAt(fileBytes, 3);
  const std::uint16_t length = wordAt(fileBytes, 5);
  // substr() stops at the end of the file, so a short file shows up below as fewer bytes than
  // `length`.
  const std::string_view data = fileBytes.substr(screenImageHeaderSize, length);

  auto& cells = grid.cells();
  for (std::size_t i = 0; i < data.size(); ++i) {
    // The offset wraps within its segment: FFFF is followed by 0.
    const std::uint32_t address = segment * 16u + ((offset + i) & 0xFFFFu);
    if (address < screenAddress || address >= screenAddress + screenBytes) continue;
    const std::uint32_t k = address - screenAddress;
    // Even addresses hold characters, odd ones attributes. Address B80A2 gives k = 162, the
    // character of cell 81.
    ScreenCell& cell = cells[k / 2];
    (k % 2 == 0 ? cell.character : cell.attribute) = static_cast<std::uint8_t>(data[i]);
  }
  if (data.size() < length) {
    throw ScreenImageFailure(Kind::imageTooShort, fileName,
                             ScreenImageShortfall{fileBytes.size(), screenImageHeaderSize + length, false});
  }
}

std::string screenImageFileBytes(const CellGrid& grid) {
  std::string bytes;
  bytes.reserve(screenImageHeaderSize + screenBytes);
  bytes += static_cast<char>(imageMark);
  appendWord(bytes, textScreenSegment);
  appendWord(bytes, 0);
  appendWord(bytes, screenBytes);
  for (const ScreenCell& cell : grid.cells()) {
    bytes += static_cast<char>(cell.character);
    bytes += static_cast<char>(cell.attribute);
  }
  return bytes;
}

}  // namespace orx
