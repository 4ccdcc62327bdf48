// Bytes the terminal renderer writes for one fixed sequence of screens, beside ncurses drawing the
// same sequence on a pseudo-terminal of 80x25, on a terminal with background-colour erase
// (xterm-256color) and on one without (screen-256color); and the time a render takes.
// Also what waiting for a key costs on a pseudo-terminal: processor time and the delay of a key.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <ncursesw/curses.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "console/CellGrid.hpp"
#include "console/Platform.hpp"
#include "console/posix/Cp437.hpp"
#include "console/terminal/LinuxTerminal.hpp"
#include "console/terminal/TerminalRenderer.hpp"

namespace {

using namespace orx;

// Builds one fixed list of screens and feeds it, frame by frame, to TerminalRenderer and to
// ncurses, adding up the bytes each writes per step. A renderer draws against what it showed
// before, so one object must take the whole list in order; the totals then line up by step index
// in the printed table. The renderer's bytes are the size of a string, those of ncurses are read
// back from the master end of a pseudo-terminal. The key-wait figures use a pseudo-terminal of
// their own, with a second thread typing. Both reports are printed before the benchmark library
// times the same list.
struct Frame {
  CellGrid grid;
  int border = 0;
  CursorView cursor;
};

// A named run of frames, counted together as one row of the table. Each frame holds a whole copy
// of the screen, so later writes do not alter it.
struct Step {
  std::string name;
  std::vector<Frame> frames;
};

// Draws screens the way the console does: clears, and texts written at a place in one attribute.
class ScreenWriter {
 public:
  // Leaves the cursor as it was: once the keys step has hidden it, it stays hidden through all the
  // steps that follow.
  void clear(std::uint8_t attribute, int border) {
    frame_.grid.cells().fill({' ', attribute});
    frame_.border = border;
  }
  // Row and column count from 1. Text past the right edge is dropped, not wrapped: four characters
  // written at column 79 of 80 store two.
  void write(int row, int column, std::string_view text, std::uint8_t attribute) {
    for (const char byte : text) {
      if (column > screenColumns) break;
      frame_.grid.at(row, column++) = {static_cast<std::uint8_t>(byte), attribute};
    }
  }
  void cursor(CursorView cursor) { frame_.cursor = cursor; }
  const Frame& frame() const { return frame_; }

 private:
  Frame frame_;
};

// One row of 80 characters with a double bar of code page 437 at each end. The text replaces as
// many blanks as it is long, so the right bar keeps its place: "WARNING" at column 36 takes the
// string's indexes 35 to 41. An empty text gives the bare row.
std::string frameRow(std::string_view text, int column) {
  std::string row = "\xBA" + std::string(78, ' ') + "\xBA";
  row.replace(static_cast<std::size_t>(column - 1), text.size(), text);
  return row;
}

// The steps share one screen and each begins with what the one before left, so moving or removing
// a step also changes the bytes counted for the next.
std::vector<Step> theSequence() {
  std::vector<Step> steps;
  ScreenWriter screen;
  // The low four bits are the foreground (14), the next three the background (4), and the top bit
  // blinks: 0xCE, used below, is the same pair of colours blinking.
  const std::uint8_t yellowOnRed = 0x4E;

  Step warning{"warning screen, row by row", {}};
  screen.clear(yellowOnRed, 4);
  warning.frames.push_back(screen.frame());
  const std::vector<std::pair<int, std::string>> texts = {
      {2, "O R V A L I S"}, {5, "WARNING"}, {6, std::string(7, '\xC4')},
      {8, "You have accessed the Orvalis Data"}, {9, "Computer."},
      {11, "Unauthorized access is a criminal offense under Federal"}, {12, "Statute 23-67890."},
      {14, "Access to these files without the express permission of"}, {15, "the Director, Orvalis, may subject"},
      {16, "unlawful users to a $10,000.00 Fine, A minimum of three years"}, {17, "in Federal Prison or Both!"},
      {20, "ENTER YOUR ACCESS CODE:"}};
  // With the cleared screen pushed above, this makes 24 frames, each adding one row. Rows 24 and
  // 25 stay blank.
  for (int row = 1; row <= 23; ++row) {
    std::string line = frameRow("", 1);
    if (row == 1) line = "\xC9" + std::string(78, '\xCD') + "\xBB";
    if (row == 23) line = "\xC8" + std::string(78, '\xCD') + "\xBC";
    for (const auto& [textRow, text] : texts) {
      // Row 2 has to be tested first, as it would also pass the test for rows up to 6. The prompt
      // on row 20 fills columns 11 to 33, which the key columns of the next step rely on.
      if (textRow == row) line = frameRow(text, row == 2 ? 34 : row <= 6 ? 36 : 11);
    }
    screen.write(row, 1, line, yellowOnRed);
    warning.frames.push_back(screen.frame());
  }
  steps.push_back(warning);

  Step keys{"8 keys echoed", {}};
  const std::string_view code = "7ALPHA42";
  // Starts at 0 for the empty prompt with its cursor at column 35. Key n then goes to column 34 +
  // n and the cursor one further, so the eighth key stands at 42 and the cursor at 43. With the
  // hidden cursor after the loop the step has ten frames.
  for (int typed = 0; typed <= static_cast<int>(code.size()); ++typed) {
    if (typed > 0) screen.write(20, 34 + typed, code.substr(typed - 1, 1), yellowOnRed);
    screen.cursor({{20, 35 + typed}, CursorShape::underline});
    keys.frames.push_back(screen.frame());
  }
  screen.cursor({{20, 43}, CursorShape::hidden});
  keys.frames.push_back(screen.frame());
  steps.push_back(keys);

  Step status{"status screen", {}};
  screen.clear(yellowOnRed, 4);
  screen.write(2, 1, "SCANNING...............", 0xCE);
  status.frames.push_back(screen.frame());
  steps.push_back(status);

  Step standby{"1500 standby passes", {}};
  for (int pass = 0; pass < 1500; ++pass) {
    // The status screen already has a blank in this colour here, so all 1500 frames equal the one
    // before them. The step shows what a pass costs when nothing changes.
    screen.write(5, 2, " ", yellowOnRed);
    standby.frames.push_back(screen.frame());
  }
  steps.push_back(standby);

  Step flashes{"7 red/black flash cycles", {}};
  for (int cycle = 0; cycle < 7; ++cycle) {
    // The foreground equals the background in both screens of the cycle, and the border changes
    // along with them.
    screen.clear(0x44, 4);
    flashes.frames.push_back(screen.frame());
    screen.clear(0x00, 0);
    flashes.frames.push_back(screen.frame());
  }
  steps.push_back(flashes);

  Step alarm{"alarm screen", {}};
  screen.clear(0xCE, 4);
  screen.write(5, 23, "****** UNAUTHORIZED ACCESS ******", 0xCE);
  screen.write(9, 25, "PHONE TRACED TO (202)555-0199", 0x4F);
  screen.write(11, 25, "ARLINGTON, VA", 0x4F);
  screen.write(14, 25, "LOCAL AUTHORITIES NOTIFIED", 0x4E);
  screen.write(22, 2, "ACCESS BEING TERMINATED", 0x4F);
  alarm.frames.push_back(screen.frame());
  steps.push_back(alarm);
  return steps;
}

std::vector<std::size_t> rendererBytes(const std::vector<Step>& steps, RenderStyle style) {
  // One renderer for all steps, so that a step's first frame is drawn as a change from the last
  // frame of the step before.
  TerminalRenderer renderer(style);
  std::vector<std::size_t> bytes;
  std::string out;
  for (const Step& step : steps) {
    std::size_t total = 0;
    for (const Frame& frame : step.frames) {
      out.clear();
      renderer.render(frame.grid, frame.border, frame.cursor, true, out);
      total += out.size();
    }
    bytes.push_back(total);
  }
  return bytes;
}

// ncurses on a pseudo-terminal: each frame's changed cells are added, then the screen refreshed.
class CursesScreen {
 public:
  explicit CursesScreen(const char* terminalType) {
    winsize size{};
    size.ws_row = screenRows;
    size.ws_col = screenColumns;
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) std::abort();
    // Without this the read in drain() would wait for more output once the terminal is empty, and
    // never return.
    fcntl(master_, F_SETFL, O_NONBLOCK);
    // Each stream gets a duplicate, because fclose closes the descriptor it was given; slave_
    // stays open and is closed by itself in the destructor.
    output_ = fdopen(dup(slave_), "w");
    input_ = fdopen(dup(slave_), "r");
    // Must come before newterm: ncurses takes the character encoding from the locale, and the
    // line-drawing characters need UTF-8.
    std::setlocale(LC_ALL, "C.UTF-8");
    screen_ = newterm(terminalType, output_, input_);
    set_term(screen_);
    start_color();
    // Only eight backgrounds, since the attribute's top bit means blinking. The pairs are numbered
    // by PC colours and turned into ANSI colours here alone, so draw() can look one up straight
    // from the attribute.
    for (int background = 0; background < 8; ++background) {
      for (int foreground = 0; foreground < 16; ++foreground) {
        init_pair(static_cast<short>(pairOf(foreground, background)), static_cast<short>(pcToAnsiColour(foreground)),
                  static_cast<short>(pcToAnsiColour(background)));
      }
    }
    shown_.cells().fill({0xFF, 0xFF});  // nothing drawn yet
    // Discards what starting up has written, so that it is not charged to the first frame.
    drain();
  }
  // ncurses still writes to the streams in endwin, so they are closed only after it and delscreen.
  ~CursesScreen() {
    endwin();
    delscreen(screen_);
    std::fclose(output_);
    std::fclose(input_);
    close(master_);
    close(slave_);
  }

  // Returns the bytes ncurses wrote for this frame. Cells equal to those in shown_ are not even
  // passed on, and shown_ must be brought up to date each time or the next comparison would be
  // against an older screen.
  std::size_t draw(const Frame& frame) {
    for (int row = 1; row <= screenRows; ++row) {
      for (int column = 1; column <= screenColumns; ++column) {
        const ScreenCell cell = frame.grid.at(row, column);
        if (cell == shown_.at(row, column)) continue;
        wchar_t text[2] = {isBlankGlyph(cell.character) ? L' ' : static_cast<wchar_t>(cp437ToUnicode(cell.character)), 0};
        cchar_t glyph;
        const attr_t attributes = (cell.attribute & 0x80) != 0 ? A_BLINK : A_NORMAL;
        setcchar(&glyph, text, attributes, static_cast<short>(pairOf(cell.attribute & 15, (cell.attribute >> 4) & 7)), nullptr);
        // curses counts rows and columns from 0, the grid from 1.
        mvadd_wch(row - 1, column - 1, &glyph);
      }
    }
    shown_ = frame.grid;
    if (frame.cursor.shape == CursorShape::hidden) {
      curs_set(0);
    } else {
      curs_set(frame.cursor.shape == CursorShape::underline ? 1 : 2);
      // Comes after the cells, since adding a cell moves the curses cursor too, and before
      // refresh, which leaves the terminal's cursor at this place.
      move(frame.cursor.position.row - 1, frame.cursor.position.column - 1);
    }
    refresh();
    return drain();
  }

 private:
  // Starts at 1 because curses keeps pair 0 for the terminal's default colours. Attribute 0xCE has
  // foreground 14 and background 4, giving 1 + 14 + 64 = 79; the highest pair is 1 + 15 + 112 =
  // 128.
  static int pairOf(int foreground, int background) { return 1 + foreground + background * 16; }

  // Empties the master end and returns how much was there. The non-blocking read gives -1 when
  // nothing is left, which ends the loop.
  std::size_t drain() {
    std::size_t total = 0;
    char bytes[65536];
    for (;;) {
      const ssize_t length = read(master_, bytes, sizeof bytes);
      if (length <= 0) break;
      total += static_cast<std::size_t>(length);
    }
    return total;
  }

  int master_ = -1;
  int slave_ = -1;
  FILE* output_ = nullptr;
  FILE* input_ = nullptr;
  SCREEN* screen_ = nullptr;
  CellGrid shown_;
};

std::vector<std::size_t> cursesBytes(const std::vector<Step>& steps, const char* terminalType) {
  CursesScreen curses(terminalType);
  std::vector<std::size_t> bytes;
  for (const Step& step : steps) {
    std::size_t total = 0;
    for (const Frame& frame : step.frames) total += curses.draw(frame);
    bytes.push_back(total);
  }
  return bytes;
}

void printFigures() {
  const std::vector<Step> steps = theSequence();
  struct Column {
    std::vector<std::size_t> bytes;
    std::size_t total = 0;
  };
  const auto column = [](std::vector<std::size_t> bytes) {
    Column result{std::move(bytes)};
    // Sums over the stored copy, as the parameter has just been moved from.
    for (const std::size_t count : result.bytes) result.total += count;
    return result;
  };
  // For each kind of terminal: orxterm in 16 and in 24-bit colours, and ncurses.
  const Column columns[2][3] = {
      {column(rendererBytes(steps, {.trueColor = false})), column(rendererBytes(steps, {.trueColor = true})),
       column(cursesBytes(steps, "xterm-256color"))},
      {column(rendererBytes(steps, {.trueColor = false, .backgroundColourErase = false})),
       column(rendererBytes(steps, {.trueColor = true, .backgroundColourErase = false})),
       column(cursesBytes(steps, "screen-256color"))}};
  std::printf("Bytes written for the sequence (terminal of 80x25)\n");
  std::printf("%-28s %6s %24s %24s\n", "", "", "xterm-256color (bce)", "screen-256color (no bce)");
  std::printf("%-28s %6s %15s %8s %15s %8s\n", "step", "frames", "orxterm 16/24b", "ncurses", "orxterm 16/24b",
              "ncurses");
  // The accessor picks the number to print from a column, so step rows and the total row share one
  // format. It must return std::size_t to match %zu.
  const auto printRow = [&](const char* name, const std::string& frames, auto value) {
    std::printf("%-28s %6s", name, frames.c_str());
    for (const auto& terminal : columns) {
      std::printf(" %7zu/%-7zu %8zu", value(terminal[0]), value(terminal[1]), value(terminal[2]));
    }
    std::printf("\n");
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    printRow(steps[i].name.c_str(), std::to_string(steps[i].frames.size()),
             [i](const Column& c) { return c.bytes[i]; });
  }
  printRow("total", "", [](const Column& c) { return c.total; });
  for (std::size_t terminal = 0; terminal < 2; ++terminal) {
    const double curses = static_cast<double>(columns[terminal][2].total);
    std::printf("%s: orxterm / ncurses = %.2f (16 colours), %.2f (24-bit)\n",
                terminal == 0 ? "xterm-256color" : "screen-256color",
                static_cast<double>(columns[terminal][0].total) / curses,
                static_cast<double>(columns[terminal][1].total) / curses);
  }

  // Without background-colour erase, each cell whose background changes takes a byte at the least.
  std::size_t floorWithoutErase = 0;
  // Null only before the very first frame, whose 2000 cells all count. It carries over from step
  // to step: the first red flash follows a red screen and adds nothing, while the other 13 flash
  // frames add 2000 each. The blink bit is masked out, as it is no part of the background.
  const CellGrid* previous = nullptr;
  for (const Step& step : steps) {
    for (const Frame& frame : step.frames) {
      for (std::size_t i = 0; i < frame.grid.cells().size(); ++i) {
        const int background = (frame.grid.cells()[i].attribute >> 4) & 7;
        if (previous == nullptr || background != ((previous->cells()[i].attribute >> 4) & 7)) ++floorWithoutErase;
      }
      previous = &frame.grid;
    }
  }
  std::printf("screen-256color: the least any program can write (a byte for each cell whose background changes): "
              "%zu bytes = %.2f x ncurses\n",
              floorWithoutErase, static_cast<double>(floorWithoutErase) / static_cast<double>(columns[1][2].total));

  // The two goals of a frame by itself: nothing changed, and a uniform clear after a full screen.
  TerminalRenderer renderer({true, false});
  std::string out;
  const Frame& warningScreen = steps[0].frames.back();
  // Its bytes are thrown away: it only brings the renderer to the warning screen, from which the
  // next two renders are measured.
  renderer.render(warningScreen.grid, 4, {}, true, out);
  out.clear();
  renderer.render(warningScreen.grid, 4, {}, true, out);
  std::printf("unchanged frame: %zu bytes\n", out.size());
  CellGrid blue;
  blue.cells().fill({' ', 0x17});
  out.clear();
  renderer.render(blue, 4, {}, true, out);
  std::printf("uniform clear in a new colour after the warning screen (24-bit): %zu bytes\n\n", out.size());
}

// User and system time of the calling thread alone, so the typing thread does not count towards
// the waiting one.
double processorSeconds() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Keys typed into a pseudo-terminal every 40 ms while the terminal waits for them by `take`; prints
// the processor share of the waiting thread and how long keys took to arrive.
template <typename Take>
void measureKeyWait(const char* name, Take take) {
  using namespace std::chrono;
  winsize size{};
  size.ws_row = screenRows;
  size.ws_col = screenColumns;
  int master = -1;
  int slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) return;
  {
    // Lives in an inner block so that it is destroyed before its descriptor is closed below.
    LinuxTerminal terminal(slave, slave, {});
    constexpr int keyCount = 50;
    std::atomic<steady_clock::rep> typedAt{0};
    std::thread typist([&] {
      for (int i = 0; i < keyCount; ++i) {
        std::this_thread::sleep_for(40ms);
        // Stamped before the key is written; the other way round, the waiting thread could take
        // the key and still read the previous stamp. It holds the latest key only, so a delay is
        // right as long as each key is taken before the next is typed.
        typedAt = steady_clock::now().time_since_epoch().count();
        [[maybe_unused]] const auto written = write(master, "k", 1);
      }
    });
    std::vector<double> delays;
    const double startCpu = processorSeconds();
    const auto start = steady_clock::now();
    for (int i = 0; i < keyCount; ++i) {
      take(terminal);
      const auto delay = steady_clock::now().time_since_epoch().count() - typedAt.load();
      delays.push_back(duration<double, std::milli>(steady_clock::duration(delay)).count());
    }
    const double cpu = processorSeconds() - startCpu;
    const double wall = duration<double>(steady_clock::now() - start).count();
    // Joined after both times are taken, and before typedAt, which the thread uses, goes out of
    // scope.
    typist.join();
    std::sort(delays.begin(), delays.end());
    std::printf("%-28s processor %5.2f %% of one core, key delay median %.2f ms, max %.2f ms\n", name,
                100.0 * cpu / wall, delays[delays.size() / 2], delays.back());
  }
  close(slave);
  close(master);
}

void printKeyWaitFigures() {
  std::printf("Waiting for keys on a pseudo-terminal (a key every 40 ms)\n");
  measureKeyWait("waitKey", [](LinuxTerminal& terminal) { terminal.waitKey(); });
  // The console's one-key waits bring the display up to date before each poll.
  CellGrid statisticsScreen;
  statisticsScreen.cells().fill({'=', 0x1E});
  measureKeyWait("update and pollKey loop", [&statisticsScreen](LinuxTerminal& terminal) {
    // The grid is the same in each pass, so from the second pass on the loop shows the cost of
    // updating an unchanged screen and polling.
    do {
      terminal.update(statisticsScreen, 1, {});
    } while (!terminal.pollKey());
  });
  std::printf("\n");
}

void renderWholeSequence(benchmark::State& state) {
  const std::vector<Step> steps = theSequence();
  std::string out;
  for (auto _ : state) {
    // A new renderer in each iteration, so that each begins with nothing drawn; a kept one would
    // start from the alarm screen that ended the iteration before.
    TerminalRenderer renderer({false, false});
    for (const Step& step : steps) {
      for (const Frame& frame : step.frames) {
        out.clear();
        renderer.render(frame.grid, frame.border, frame.cursor, true, out);
        benchmark::DoNotOptimize(out.data());
      }
    }
  }
}
BENCHMARK(renderWholeSequence)->Unit(benchmark::kMillisecond);

}  // namespace

// The figures come before the library reads its arguments, so they are printed whatever benchmark
// filter is given.
int main(int argc, char** argv) {
  printFigures();
  printKeyWaitFigures();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
