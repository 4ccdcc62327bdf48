/*
 * Prints the messages that subcommands share and returns the matching exit status, so a caller can
 * report and leave in one return statement.
 */
#include "Reporting.hpp"

#include <cstdio>
#include <string>

#include "console/ConsoleFailure.hpp"
#include "console/posix/ScreenImageFile.hpp"

namespace orx::orxscr {
namespace {

constexpr std::string_view usageLine =
    "usage: orxscr make [--background N] [--no-blink] PICTURE OUT.SCR | orxscr show [--no-wait] FILE.SCR | "
    "orxscr png FILE.SCR OUT.png | orxscr edit FILE.SCR | orxscr --help | orxscr --version";

}  // namespace

int fail(const std::filesystem::path& file, std::string_view problem) {
  // A string_view need not end in a null character, so its length is passed to printf as the
  // precision.
  std::fprintf(stderr, "orxscr: %s: %.*s\n", file.c_str(), static_cast<int>(problem.size()), problem.data());
  return exitBadInput;
}

int usageError(std::string_view problem) {
  std::fprintf(stderr, "orxscr: %.*s (%.*s)\n", static_cast<int>(problem.size()), problem.data(),
               static_cast<int>(usageLine.size()), usageLine.data());
  return exitUsage;
}

int loadImage(const std::filesystem::path& path, CellGrid& grid) {
  try {
    loadScreenImageFile(grid, path);
  } catch (const ScreenImageFailure& failure) {
    // The failure is already reported when this returns, so callers pass the status on without
    // another message.
    return fail(path, imageFailureText(path, failure));
  }
  return 0;
}

}  // namespace orx::orxscr
