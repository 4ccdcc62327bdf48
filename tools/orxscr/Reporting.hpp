#pragma once

// What every subcommand of orxscr reports the same way: its exit statuses, a failure naming the file,
// a bad command line, and the loading of an image file the user named.

#include <filesystem>
#include <string>
#include <system_error>
#include <string_view>

#include "console/CellGrid.hpp"
#include "console/ConsoleFailure.hpp"

namespace orx::orxscr {

inline constexpr int exitBadInput = 1;
inline constexpr int exitUsage = 2;

// "orxscr: FILE: PROBLEM" on standard error; returns exitBadInput.
int fail(const std::filesystem::path& file, std::string_view problem);

// "orxscr: PROBLEM (usage: ...)" on standard error; returns exitUsage.
int usageError(std::string_view problem);

// What keeps the image file at `path` from loading, with a missing folder named.
inline std::string imageFailureText(const std::filesystem::path& path, const ScreenImageFailure& failure) {
  if (failure.kind() == ScreenImageFailure::Kind::imageUnreadable) {
    std::error_code error;
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    if (!std::filesystem::is_directory(folder, error)) return "image unreadable: no folder " + folder.string();
    if (std::filesystem::is_directory(path, error)) return "image unreadable: a folder, not an image file";
  }
  return failure.problem();
}

// Loads the screen image file at `path` as it stands; 0, or the exit status of the failure it reported.
int loadImage(const std::filesystem::path& path, CellGrid& grid);

}  // namespace orx::orxscr
