// The cost of the console model's output operations, with a display that does nothing: the flow's
// pauses are counted passes of locate + printLine, so their length follows from these figures.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "console/ClockedTonePlayer.hpp"
#include "console/Console.hpp"

namespace {

std::atomic<long> allocations{0};

}  // namespace

// Counts heap allocations so that the figures show whether writing a character allocates. The
// replacement operators are a malloc/free pair, which the compiler cannot see through.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
#pragma GCC diagnostic pop

namespace orx {
namespace {

class NullDisplay : public Display {
 public:
  void update(const CellGrid&, int, CursorView) override {}
  void bell() override {}
};

class NullKeys : public KeySource {
 public:
  Key waitKey() override { return Key::character(13); }
  std::optional<Key> pollKey() override { return std::nullopt; }
  std::optional<Key> waitKeyFor(Nanoseconds) override { return std::nullopt; }
  void discardKeys() override {}
};

class StoppedClock : public Clock {
 public:
  Nanoseconds now() override { return Nanoseconds(0); }
  void sleepUntil(Nanoseconds) override {}
};

class NullDate : public DateSource {
 public:
  CalendarDate today() override { return {}; }
};

class NullCommands : public CommandRunner {
 public:
  ScreenPosition run(const std::string&, ScreenPosition cursor) override { return cursor; }
};

struct BenchConsole {
  NullDisplay display;
  NullKeys keys;
  StoppedClock clock;
  NullDate date;
  NullCommands commands;
  ClockedTonePlayer tones{clock};
  // The measured operations show no screen images.
  Console console{ConsoleServices{display, keys, clock, tones, date, commands, {}}};
};

// Reports the allocations made per iteration of the measured loop.
void reportAllocations(benchmark::State& state, long before) {
  const long made = allocations.load(std::memory_order_relaxed) - before;
  state.counters["allocations/iteration"] =
      benchmark::Counter(static_cast<double>(made) / static_cast<double>(state.iterations()));
}

// One pass of the flow's counted pause: a blank written at a fixed cell.
void pausePass(benchmark::State& state) {
  BenchConsole bench;
  const long before = allocations.load();
  for (auto _ : state) {
    bench.console.locate(5, 2);
    bench.console.printLine(" ");
  }
  benchmark::DoNotOptimize(bench.console.grid());
  reportAllocations(state, before);
}
BENCHMARK(pausePass);

void clearScreen(benchmark::State& state) {
  BenchConsole bench;
  const long before = allocations.load();
  for (auto _ : state) {
    bench.console.clearScreen();
    benchmark::DoNotOptimize(bench.console.grid());
  }
  reportAllocations(state, before);
}
BENCHMARK(clearScreen);

// A framed form: clear, then 25 rows of 80 characters drawn with locate and printLine. The line ends
// of rows 24 and 25 scroll the text area, as they do for any full-screen form drawn this way.
void fullForm(benchmark::State& state) {
  BenchConsole bench;
  const std::string frameRow(80, static_cast<char>(205));
  std::string innerRow(80, 'x');
  innerRow.front() = innerRow.back() = static_cast<char>(186);
  const long before = allocations.load();
  for (auto _ : state) {
    bench.console.setColors(15, 1, 1);
    bench.console.clearScreen();
    for (int row = 1; row <= screenRows; ++row) {
      bench.console.locate(row, 1);
      bench.console.printLine(row == 1 || row == screenRows ? frameRow : innerRow);
    }
    benchmark::DoNotOptimize(bench.console.grid());
  }
  state.SetItemsProcessed(state.iterations() * 2000);
  reportAllocations(state, before);
}
BENCHMARK(fullForm);

}  // namespace
}  // namespace orx

BENCHMARK_MAIN();
