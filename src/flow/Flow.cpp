/*
 * Gives the screens their common tools: matching typed text against codes, timed passes, record
 * writing and the drawing of 80-column rows. The status screen is built on the timed passes, and
 * the frame builders return plain strings that the drawing functions place row by row. Screen rows
 * and columns count from 1.
 */
#include "flow/Flow.hpp"

#include "console/AsciiCase.hpp"

namespace orx {

namespace {

std::string capitalised(std::string_view code) {
  std::string text(code);
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = i == 0 ? asciiUpperCase(text[i]) : asciiLowerCase(text[i]);
  return text;
}

}  // namespace

bool matchesCode(std::string_view text, std::string_view code) {
  return matchesCapitalsOnly(text, code) || text == capitalised(code);
}

bool matchesCapitalsOnly(std::string_view text, std::string_view code) { return text == asciiUpperCase(code); }

int firstCharacterValue(std::string_view code) {
  if (code.empty() || code.front() < '0' || code.front() > '9') return 0;
  return code.front() - '0';
}

void countedPasses(Flow& flow, int passes, const std::function<void()>& pass) {
  // A hold moves the deadline on by as long as it lasted, so that the pause goes on where it stood.
  const auto start = flow.console.now() - flow.console.timeHeld();
  for (int i = 1; i <= passes; ++i) {
    pass();
    // Each deadline counts from the start, not from the last pass. With 30 ms held before a start
    // at 100 ms, start is 70; after a further hold of 50 ms, pass 2 at 10 ms each is due at 70 +
    // 80 + 20 = 170 ms instead of 120. A false return drops the remaining passes.
    if (!flow.console.waitUntil(start + flow.console.timeHeld() + i * flow.passDelay)) return;
  }
}

void writeRecordFile(Flow& flow, const std::string& fileName, const std::vector<std::string>& fields) {
  // A write that throws leaves here before the watchers are told, so they hear only of writes that
  // returned.
  flow.records.writeRecord(fileName, fields);
  flow.events.recordWritten(fileName);
}

void standbyPause(Flow& flow) {
  countedPasses(flow, 1500, [&] {
    flow.console.locate(5, 2);
    flow.console.printLine(" ");
  });
}

void showStatus(Flow& flow) {
  Console& console = flow.console;
  console.clearScreen();
  console.setForeground(Colour::blinking(Colour::Yellow));
  console.locate(2, 1);
  console.printLine(flow.state.accessCode.empty() ? flow.texts.standby : flow.texts.scanning);
  console.setForeground(Colour::Yellow);
  standbyPause(flow);
}

std::string frameEdge(bool top) {
  std::string line(80, box::doubleHorizontal);
  line.front() = top ? box::topLeft : box::bottomLeft;
  line.back() = top ? box::topRight : box::bottomRight;
  return line;
}

std::string frameRow(std::initializer_list<TextAt> texts) {
  std::string line(80, ' ');
  line.front() = box::doubleVertical;
  line.back() = box::doubleVertical;
  // Column 1 is index 0. Replacing as many characters as the text has keeps the row at 80,
  // provided the text ends by column 80; a longer one would lengthen the row.
  for (const TextAt& placed : texts) line.replace(placed.column - 1, placed.text.size(), placed.text);
  return line;
}

std::string padded(std::string_view text, std::size_t width) {
  std::string line(text);
  if (line.size() < width) line.append(width - line.size(), ' ');
  return line;
}

std::string thinLine(int count) { return std::string(static_cast<std::size_t>(count), box::singleHorizontal); }

void printAt(Console& console, int row, int column, std::string_view text) {
  console.locate(row, column);
  console.printLine(text);
}

void drawTemplate(Console& console, std::span<const std::string> rows) {
  int row = 1;
  for (const std::string& line : rows) printAt(console, row++, 1, line);
}

}  // namespace orx
