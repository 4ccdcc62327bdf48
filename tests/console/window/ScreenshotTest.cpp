#include "console/window/Screenshot.hpp"

#include <sys/mount.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "support/PngPictures.hpp"
#include "support/TempDirectory.hpp"

namespace orx {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// 7 March 2024, 09:05:02 local time.
std::tm fixedTime() {
  std::tm time{};
  time.tm_year = 2024 - 1900;
  time.tm_mon = 2;
  time.tm_mday = 7;
  time.tm_hour = 9;
  time.tm_min = 5;
  time.tm_sec = 2;
  return time;
}

// A small picture where every pixel differs and every channel varies.
Picture gradient(int width, int height) {
  Picture picture{{}, width, height};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      picture.pixels.push_back(static_cast<std::uint32_t>(x * 37 % 256) << 16 |
                               static_cast<std::uint32_t>(y * 53 % 256) << 8 | static_cast<std::uint32_t>(x ^ y));
    }
  }
  return picture;
}

std::vector<std::string> filesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(Screenshot, IsNamedForTheLocalTimeAndReadsBackToTheSamePixels) {
  const testing::TempDirectory folder;
  const Picture picture = gradient(720, 400);
  const fs::path written = saveScreenshot(picture, folder.path(), fixedTime());
  EXPECT_EQ(written, folder.path() / "orxterm-20240307-090502.png");
  const Picture readBack = testing::readPngFile(written);
  EXPECT_EQ(readBack.width, 720);
  EXPECT_EQ(readBack.height, 400);
  EXPECT_TRUE(readBack.pixels == picture.pixels) << "the PNG's pixels differ from the picture's";
  EXPECT_EQ(filesIn(folder.path()), std::vector<std::string>{"orxterm-20240307-090502.png"}) << "nothing else left";
}

TEST(Screenshot, NeverReplacesAFileButNumbersTheNextPictureOfTheSameSecond) {
  const testing::TempDirectory folder;
  folder.write("orxterm-20240307-090502.png", "someone's file");
  const Picture first = gradient(3, 2);
  const Picture second = gradient(2, 3);
  EXPECT_EQ(saveScreenshot(first, folder.path(), fixedTime()).filename(), "orxterm-20240307-090502-2.png");
  EXPECT_EQ(saveScreenshot(second, folder.path(), fixedTime()).filename(), "orxterm-20240307-090502-3.png");
  EXPECT_EQ(folder.read("orxterm-20240307-090502.png"), "someone's file");
  EXPECT_TRUE(testing::readPngFile(folder.path() / "orxterm-20240307-090502-2.png").pixels == first.pixels);
  EXPECT_TRUE(testing::readPngFile(folder.path() / "orxterm-20240307-090502-3.png").pixels == second.pixels);
}

// The name is claimed before the picture is written, so pictures saved at once never share one.
TEST(Screenshot, PicturesSavedAtOnceTakeDistinctNames) {
  const testing::TempDirectory folder;
  constexpr int savers = 8;
  constexpr int picturesEach = 4;
  std::vector<std::vector<fs::path>> written(savers);
  {
    std::vector<std::jthread> threads;
    for (int saver = 0; saver < savers; ++saver) {
      threads.emplace_back([&, saver] {
        const Picture picture = gradient(saver + 1, 1);
        for (int i = 0; i < picturesEach; ++i) written[saver].push_back(saveScreenshot(picture, folder.path(), fixedTime()));
      });
    }
  }
  std::set<fs::path> names;
  for (int saver = 0; saver < savers; ++saver) {
    for (const fs::path& path : written[saver]) {
      names.insert(path);
      EXPECT_EQ(testing::readPngFile(path).width, saver + 1) << path << " holds another saver's picture";
    }
  }
  EXPECT_EQ(names.size(), std::size_t{savers * picturesEach});
  EXPECT_EQ(filesIn(folder.path()).size(), std::size_t{savers * picturesEach}) << "no temporary file left";
}

TEST(Screenshot, AFolderThatCannotTakeItGivesAnErrorNamingTheFile) {
  const testing::TempDirectory directory;
  directory.write("plain-file", "");
  const struct {
    const char* folder;
    int error;
  } cases[] = {
      {"missing", ENOENT},
      {"plain-file", ENOTDIR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    const fs::path folder = directory.path() / c.folder;
    try {
      saveScreenshot(gradient(2, 2), folder, fixedTime());
      ADD_FAILURE() << "no error";
    } catch (const std::system_error& failure) {
      EXPECT_EQ(failure.code().value(), c.error);
      EXPECT_THAT(failure.what(), HasSubstr((folder / "orxterm-20240307-090502.png").string() + ": cannot write"));
    }
  }
  EXPECT_EQ(filesIn(directory.path()), std::vector<std::string>{"plain-file"});
}

// Needs root and a kernel that lets it mount a small tmpfs; skipped elsewhere. With room for one file
// beside the root, the name is claimed but the picture's temporary file cannot be made.
TEST(Screenshot, AFailedWriteLeavesNoClaimedName) {
  const testing::TempDirectory directory;
  const fs::path folder = directory.path() / "small";
  fs::create_directory(folder);
  if (::geteuid() != 0 || ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=16k,nr_inodes=2") != 0) {
    GTEST_SKIP() << "cannot mount a small tmpfs here";
  }
  struct Unmount {
    const fs::path& path;
    ~Unmount() { ::umount(path.c_str()); }
  } unmount{folder};
  try {
    saveScreenshot(gradient(2, 2), folder, fixedTime());
    ADD_FAILURE() << "no error";
  } catch (const std::system_error& failure) {
    EXPECT_EQ(failure.code().value(), ENOSPC);
    EXPECT_THAT(failure.what(), HasSubstr((folder / "orxterm-20240307-090502.png").string() + ": cannot write"));
  }
  EXPECT_EQ(filesIn(folder), std::vector<std::string>{});
}

}  // namespace
}  // namespace orx
