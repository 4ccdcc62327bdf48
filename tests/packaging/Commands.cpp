/*
 * Walks a folder recursively into a sorted set, so the order in which directories are read does
 * not matter.
 */
#include "Commands.hpp"

namespace orx::testing {

std::set<std::pair<std::string, unsigned>> filesUnder(const std::filesystem::path& root) {
  std::set<std::pair<std::string, unsigned>> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    // Directories are entered but not listed; a link to a regular file counts as one.
    if (!entry.is_regular_file()) continue;
    files.emplace(entry.path().lexically_relative(root).string(),
                  static_cast<unsigned>(entry.status().permissions() & std::filesystem::perms::mask));
  }
  return files;
}

}  // namespace orx::testing
