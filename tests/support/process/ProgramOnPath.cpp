/*
 * Looks a program up in the folders of a colon-separated list, in their order, and returns the
 * first path that this process may execute.
 */
#include "ProgramOnPath.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace orx::testing {

std::optional<std::filesystem::path> programOnPath(std::string_view name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return std::nullopt;
  return programOnPath(name, path);
}

std::optional<std::filesystem::path> programOnPath(std::string_view name, std::string_view path) {
  for (std::size_t start = 0; start <= path.size();) {
    // In "/a::/b" the pieces are 0 to 2, an empty one at 3, which is skipped, and 4 to 6; start is
    // then 7, past the size of 6, and the loop ends.
    const std::size_t end = std::min(path.find(':', start), path.size());
    const std::filesystem::path candidate = std::filesystem::path(path.substr(start, end - start)) / name;
    if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return std::nullopt;
}

}  // namespace orx::testing
