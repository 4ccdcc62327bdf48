#pragma once

#include <array>
#include <cstdint>

namespace orx {

inline constexpr int screenRows = 25;
inline constexpr int screenColumns = 80;

// One character cell: a code page 437 byte and its attribute (bits 0-3 foreground, 4-6 background,
// 7 blink).
struct ScreenCell {
  std::uint8_t character = ' ';
  std::uint8_t attribute = 0x07;
  bool operator==(const ScreenCell&) const = default;
};

// The 25 x 80 text screen; rows and columns are 1-based.
class CellGrid {
 public:
  ScreenCell& at(int row, int column) { return cells_[index(row, column)]; }
  const ScreenCell& at(int row, int column) const { return cells_[index(row, column)]; }

  std::array<ScreenCell, screenRows * screenColumns>& cells() { return cells_; }
  const std::array<ScreenCell, screenRows * screenColumns>& cells() const { return cells_; }

  bool operator==(const CellGrid&) const = default;

 private:
  static constexpr int index(int row, int column) { return (row - 1) * screenColumns + (column - 1); }
  std::array<ScreenCell, screenRows * screenColumns> cells_{};
};

}  // namespace orx
