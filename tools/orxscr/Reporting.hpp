#pragma once

// What every subcommand of orxscr reports the same way: its exit statuses, a failure naming the file,
// a bad command line, and the loading of an image file the user named.

#include <filesystem>
#include <string_view>

#include "console/CellGrid.hpp"

namespace orx::orxscr {

inline constexpr int exitBadInput = 1;
inline constexpr int exitUsage = 2;

// "orxscr: FILE: PROBLEM" on standard error; returns exitBadInput.
int fail(const std::filesystem::path& file, std::string_view problem);

// "orxscr: PROBLEM (usage: ...)" on standard error; returns exitUsage.
int usageError(std::string_view problem);

// Loads the screen image file at `path` as it stands; 0, or the exit status of the failure it reported.
int loadImage(const std::filesystem::path& path, CellGrid& grid);

}  // namespace orx::orxscr
