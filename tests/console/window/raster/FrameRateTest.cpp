#include "console/window/FrameRate.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace orx {
namespace {

using std::chrono::seconds;

constexpr const char* rateNames[] = {"70", "60", "50", "48", "30", "29.97", "25", "24", "23.976"};

TEST(FrameRate, BlinkPhasesLastTheWholeFramesNearestTheVgaCadence) {
  struct Case {
    const char* rate;
    int glyphFrames;
    int cursorFrames;
  };
  for (const Case& c : {Case{"70", 16, 8}, Case{"60", 14, 7}, Case{"50", 11, 6}, Case{"48", 11, 5},
                        Case{"30", 7, 3}, Case{"29.97", 7, 3}, Case{"25", 6, 3}, Case{"24", 5, 3},
                        Case{"23.976", 5, 3}}) {
    const std::optional<FrameRate> rate = frameRateNamed(c.rate);
    ASSERT_TRUE(rate) << c.rate;
    EXPECT_EQ(frameRateName(*rate), c.rate);
    const BlinkCadence cadence = blinkCadenceAt(*rate);
    EXPECT_EQ(cadence.glyphFrames, c.glyphFrames) << c.rate;
    EXPECT_EQ(cadence.cursorFrames, c.cursorFrames) << c.rate;
  }
  for (const char* other : {"23", "24.0", "", "70 ", "29.970"}) EXPECT_FALSE(frameRateNamed(other)) << other;
  EXPECT_DOUBLE_EQ(frameRateNamed("29.97")->timeOf(30000), 1001.0);
}

TEST(FrameRate, FramesOfTheVgaRateStartAtTheirFirstNanosecond) {
  // Frame n starts at ceil(n * 1 s / 70).
  const FrameRate vga{70, 1};
  const struct {
    Nanoseconds at;
    std::int64_t frame;
    BlinkPhases phases;
  } cases[] = {
      {Nanoseconds(0), 0, {true, true}},
      {Nanoseconds(114'285'714), 7, {true, true}},    // the end of frame 7
      {Nanoseconds(114'285'715), 8, {true, false}},   // frame 8
      {Nanoseconds(228'571'428), 15, {true, false}},  // the end of frame 15
      {Nanoseconds(228'571'429), 16, {false, true}},
      {Nanoseconds(342'857'143), 24, {false, false}},
      {Nanoseconds(457'142'858), 32, {true, true}},
      {seconds(1'000'000), 70'000'000, {true, true}},
      {seconds(1'000'000) + Nanoseconds(114'285'715), 70'000'008, {true, false}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vga.frameAt(c.at), c.frame) << c.at.count() << " ns";
    EXPECT_EQ(blinkPhasesOfFrame(vga.frameAt(c.at), blinkCadenceAt(vga)), c.phases) << c.at.count() << " ns";
  }
  EXPECT_EQ(vga.startOf(8), Nanoseconds(114'285'715));
  EXPECT_EQ(vga.startOf(70 * 8), seconds(8)) << "no drift";
}

// For every rate, around the start and after days and years of run: a frame's first nanosecond belongs
// to it and the one before to the frame before, and the rate's whole periods fall on whole seconds.
TEST(FrameRate, EachFrameBeginsWhereTheLastEndsOverAnyLengthOfRun) {
  for (const char* name : rateNames) {
    const FrameRate rate = *frameRateNamed(name);
    for (const std::int64_t first : {std::int64_t{0}, std::int64_t{24} * 3600 * 70 * 3, std::int64_t{70} * 86400 * 365 * 20}) {
      for (std::int64_t index = first + 1; index < first + 3000; ++index) {
        const Nanoseconds start = rate.startOf(index);
        ASSERT_EQ(rate.frameAt(start), index) << name << " frame " << index;
        ASSERT_EQ(rate.frameAt(start - Nanoseconds(1)), index - 1) << name << " frame " << index;
      }
    }
    EXPECT_EQ(rate.startOf(std::int64_t{rate.numerator} * 3600), seconds(std::int64_t{rate.denominator} * 3600)) << name;
  }
}

// The turns fall where the phases change, and nowhere between, also where the two cadences do not nest.
TEST(FrameRate, NextTurnsAreTheFramesWhereEachPhaseChanges) {
  for (const char* name : {"70", "24", "48", "29.97"}) {
    const BlinkCadence cadence = blinkCadenceAt(*frameRateNamed(name));
    for (std::int64_t index = 0; index < 200; ++index) {
      const BlinkTurns turns = nextBlinkTurns(index, cadence);
      const BlinkPhases now = blinkPhasesOfFrame(index, cadence);
      ASSERT_GT(turns.glyphs, index);
      ASSERT_GT(turns.cursor, index);
      for (std::int64_t later = index + 1; later <= turns.glyphs; ++later) {
        ASSERT_EQ(blinkPhasesOfFrame(later, cadence).glyphsShown == now.glyphsShown, later < turns.glyphs)
            << name << " glyphs from " << index << " at " << later;
      }
      for (std::int64_t later = index + 1; later <= turns.cursor; ++later) {
        ASSERT_EQ(blinkPhasesOfFrame(later, cadence).cursorShown == now.cursorShown, later < turns.cursor)
            << name << " cursor from " << index << " at " << later;
      }
    }
  }
  EXPECT_EQ(nextBlinkTurns(4, {5, 3}).glyphs, 5);
  EXPECT_EQ(nextBlinkTurns(4, {5, 3}).cursor, 6);
}

}  // namespace
}  // namespace orx
