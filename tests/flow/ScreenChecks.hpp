#pragma once

// Expected screens for the record screen tests, and a flow rig whose display keeps every frame
// that differs from the one before, with the time it was shown.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "flow/Flow.hpp"
#include "support/Fakes.hpp"
#include "support/TempDirectory.hpp"
#include "FlowRig.hpp"

namespace orx::testing {

// The attribute byte the console gives a write in these colours.
constexpr std::uint8_t attributeOf(int foreground, int background) {
  return static_cast<std::uint8_t>((foreground >= 16 ? 128 : 0) + (background % 8) * 16 + foreground % 16);
}

// A screen built by hand: cleared in one colour, then texts placed cell by cell (a text that passes
// column 80 goes on at column 1 of the next row, as the console's character rule does).
class ExpectedScreen {
 public:
  ExpectedScreen(int foreground, int background) { clear(foreground, background); }

  void clear(int foreground, int background) {
    for (ScreenCell& cell : grid.cells()) cell = {' ', attributeOf(foreground, background)};
  }
  void put(int row, int column, std::string_view text, int foreground, int background) {
    for (char c : text) {
      if (column > screenColumns) {
        ++row;
        column = 1;
      }
      grid.at(row, column++) = {static_cast<std::uint8_t>(c), attributeOf(foreground, background)};
    }
  }
  // Template rows from row 1 down, as the screens draw them.
  void putRows(const std::vector<std::string>& rows, int foreground, int background) {
    int row = 1;
    for (const std::string& line : rows) put(row++, 1, line, foreground, background);
  }

  CellGrid grid;
};

// Compares cell by cell and names the first differing cells.
inline void expectScreen(const CellGrid& actual, const ExpectedScreen& expected) {
  int reported = 0;
  for (int row = 1; row <= screenRows; ++row) {
    for (int column = 1; column <= screenColumns; ++column) {
      const ScreenCell& is = actual.at(row, column);
      const ScreenCell& want = expected.grid.at(row, column);
      if (is == want || reported++ >= 8) continue;
      ADD_FAILURE() << "row " << row << ", column " << column << ": '" << static_cast<char>(is.character) << "' 0x"
                    << std::hex << int(is.attribute) << ", expected '" << static_cast<char>(want.character) << "' 0x"
                    << int(want.attribute) << std::dec << "\n  row is:       [" << rowText(actual, row)
                    << "]\n  row expected: [" << rowText(expected.grid, row) << "]";
    }
  }
}

// Form rows written out by hand in code page 437 bytes, to hold the screens' templates against.
struct Placed {
  int column;
  std::string text;
};
// A run of "─" from column `from` to column `to`.
inline Placed thinRun(int from, int to) { return {from, std::string(static_cast<std::size_t>(to - from + 1), '\xC4')}; }
// "║", spaces, "║" over 80 columns, with the texts at their columns.
inline std::string framedRow(const std::vector<Placed>& texts = {}) {
  std::string row = "\xBA" + std::string(78, ' ') + "\xBA";
  for (const Placed& placed : texts) {
    for (std::size_t i = 0; i < placed.text.size(); ++i) row.at(placed.column - 1 + i) = placed.text[i];
  }
  return row;
}
inline std::string topEdge() { return "\xC9" + std::string(78, '\xCD') + "\xBB"; }
inline std::string bottomEdge() { return "\xC8" + std::string(78, '\xCD') + "\xBC"; }

// Compares template rows with the rows written out by hand, naming the first differing column.
inline void expectRows(const std::vector<std::string>& rows, const std::vector<std::string>& expected) {
  ASSERT_EQ(rows.size(), expected.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i] == expected[i]) continue;
    std::size_t column = 0;
    while (column < rows[i].size() && column < expected[i].size() && rows[i][column] == expected[i][column]) ++column;
    ADD_FAILURE() << "row " << i + 1 << " differs from column " << column + 1 << ":\n  is:       [" << rows[i]
                  << "]\n  expected: [" << expected[i] << "]";
  }
}

// A record file's bytes: every field quoted, separated by commas, ended by CR LF.
inline std::string recordLine(const std::vector<std::string>& fields) {
  std::string line;
  for (const std::string& field : fields) line += (line.empty() ? "\"" : ",\"") + field + "\"";
  return line + "\r\n";
}

// The column at which `text` stands on a template row (1-based), or 0.
inline int columnOf(const std::string& row, std::string_view text) {
  const auto at = row.find(text);
  return at == std::string::npos ? 0 : static_cast<int>(at) + 1;
}

// Keeps each frame that differs from the last one shown, with the clock's time.
class FrameTrail : public Display {
 public:
  struct Frame {
    Nanoseconds time;
    CellGrid grid;
  };
  explicit FrameTrail(Clock& clock) : clock_(clock) {}
  void update(const CellGrid& grid, int, CursorView) override {
    if (frames.empty() || !(frames.back().grid == grid)) frames.push_back({clock_.now(), grid});
  }
  void bell() override { ++bells; }

  std::vector<Frame> frames;
  int bells = 0;

 private:
  Clock& clock_;
};

// A flow over a console whose display is a FrameTrail.
using TrailRig = BasicFlowRig<FrameTrail>;

}  // namespace orx::testing
