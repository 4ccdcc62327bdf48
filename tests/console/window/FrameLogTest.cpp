#include "console/window/FrameLog.hpp"

#include <gtest/gtest.h>

#include <string>
#include <system_error>

#include "support/TempDirectory.hpp"

namespace orx {
namespace {

// Two runs into one file: each begins with its own heading, and the frames follow it in order.
TEST(FrameLog, EachRunAppendsItsHeadingAndALineAFrame) {
  const testing::TempDirectory directory;
  {
    FrameLog log(directory.path() / "frames.log", {24, 1});
    log.add({Nanoseconds(41'667'012), 1, {true, true}, Nanoseconds(812'499)});
    log.add({Nanoseconds(125'000'398), 3, {true, false}, Nanoseconds(2'000'000)});
    EXPECT_FALSE(log.failure());
  }
  {
    FrameLog log(directory.path() / "frames.log", {30000, 1001});
    log.add({Nanoseconds(1'201'202'000), 36, {false, true}, Nanoseconds(999)});
  }
  EXPECT_EQ(directory.read("frames.log"),
            "# orxterm frames at 24 a second: glyph blink 5 frames, cursor 3 frames\n"
            "# nanoseconds frame glyphs cursor drawing-microseconds\n"
            "41667012 1 on on 812\n"
            "125000398 3 on off 2000\n"
            "# orxterm frames at 29.97 a second: glyph blink 7 frames, cursor 3 frames\n"
            "# nanoseconds frame glyphs cursor drawing-microseconds\n"
            "1201202000 36 off on 0\n");
}

TEST(FrameLog, AFileThatCannotBeOpenedOrWrittenIsReported) {
  const testing::TempDirectory directory;
  EXPECT_THROW(FrameLog(directory.path() / "missing" / "frames.log", {24, 1}), std::system_error);
  FrameLog full("/dev/full", {24, 1});
  ASSERT_TRUE(full.failure());
  EXPECT_EQ(*full.failure(), std::error_code(ENOSPC, std::generic_category()).message());
  full.add({Nanoseconds(41'667'012), 1, {true, true}});
  EXPECT_EQ(*full.failure(), std::error_code(ENOSPC, std::generic_category()).message()) << "the first failure stays";
}

}  // namespace
}  // namespace orx
