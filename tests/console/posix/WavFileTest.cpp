#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

#include "console/posix/AudioSink.hpp"
#include "console/posix/SquareWave.hpp"
#include "support/TempDirectory.hpp"

namespace orx {
namespace {

std::uint32_t littleEndian(const std::string& bytes, std::size_t at, int width) {
  std::uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

struct HeaderField {
  const char* name;
  std::size_t offset;
  int width;
  std::uint32_t expected;  // with the data size filled in by the test when 0
};

class WavFileTest : public ::testing::TestWithParam<bool> {};

// The samples are written in blocks (one empty) and the header's sizes come right whether the file is
// closed by close() or only by the destructor.
TEST_P(WavFileTest, WritesAMono16BitPcmFileWithItsSizesFixedUp) {
  const bool closeExplicitly = GetParam();
  testing::TempDirectory folder;
  std::vector<std::int16_t> samples;
  for (int i = 0; i < 350; ++i) samples.push_back(static_cast<std::int16_t>(i * 181 - 32000));
  {
    WavFileSink sink(folder.path() / "out.wav");
    const std::span<const std::int16_t> all(samples);
    sink.write(all.first(100));
    sink.write(all.subspan(100, 0));
    sink.write(all.subspan(100));
    if (closeExplicitly) sink.close();
  }
  const std::string bytes = folder.read("out.wav");
  const std::uint32_t dataBytes = 2 * 350;
  ASSERT_EQ(bytes.size(), 44 + dataBytes);
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(bytes.substr(36, 4), "data");
  const HeaderField fields[] = {
      {"RIFF size", 4, 4, 36 + dataBytes}, {"format size", 16, 4, 16}, {"PCM", 20, 2, 1},
      {"channels", 22, 2, 1},              {"rate", 24, 4, 48000},     {"byte rate", 28, 4, 96000},
      {"block align", 32, 2, 2},           {"bits", 34, 2, 16},        {"data size", 40, 4, dataBytes},
  };
  for (const HeaderField& field : fields) {
    EXPECT_EQ(littleEndian(bytes, field.offset, field.width), field.expected) << field.name;
  }
  for (std::size_t i = 0; i < samples.size(); ++i) {
    ASSERT_EQ(static_cast<std::int16_t>(littleEndian(bytes, 44 + 2 * i, 2)), samples[i]) << "sample " << i;
  }
}

TEST(WavFileSinkTest, AnOpenFileStatesItsSamplesUpToTheLastWholeSecond) {
  testing::TempDirectory folder;
  WavFileSink sink(folder.path() / "out.wav");
  const std::vector<std::int16_t> block(speakerSampleRate / 4 + 7, 100);
  for (int i = 0; i < 5; ++i) sink.write(block);
  const std::string bytes = folder.read("out.wav");
  EXPECT_EQ(littleEndian(bytes, 40, 4), 2 * 4 * block.size());  // written as the fourth block passed 1 s
  EXPECT_EQ(littleEndian(bytes, 4, 4), 36 + 2 * 4 * block.size());
}

INSTANTIATE_TEST_SUITE_P(ClosedOrDestroyed, WavFileTest, ::testing::Bool());

TEST(WavFileSinkTest, AFileThatCannotBeMadeThrows) {
  testing::TempDirectory folder;
  EXPECT_THROW(WavFileSink(folder.path() / "no-such-folder" / "out.wav"), std::system_error);
}

// A file the samples cannot all be written to is reported when it is finished, with the reason.
TEST(WavFileSinkTest, AFileThatCannotBeFinishedIsReported) {
  WavFileSink sink("/dev/full");
  const std::vector<std::int16_t> samples(48000, 100);
  sink.write(samples);
  try {
    sink.close();
    ADD_FAILURE() << "closed without a report";
  } catch (const std::system_error& failure) {
    EXPECT_EQ(failure.code().value(), ENOSPC);
    EXPECT_NE(std::string(failure.what()).find("/dev/full"), std::string::npos);
  }
}

}  // namespace
}  // namespace orx
