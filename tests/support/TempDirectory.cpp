/*
 * Makes a uniquely named directory, reads and writes whole files in it, and removes it on
 * destruction. Failures to make, open or write throw std::runtime_error, while the clean-up
 * ignores its errors because a destructor must not throw.
 */
#include "support/TempDirectory.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace orx::testing {

TempDirectory::TempDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "orxterm-test-XXXXXX").string();
  // mkdtemp replaces the six X's in place, so `pattern` holds the real name afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary directory");
  path_ = pattern;
}

TempDirectory::~TempDirectory() {
  std::error_code ignored;
  // Read-only files and folders left by a test must not stop the clean-up.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
  // The iterator enters a folder only when it is incremented, so each folder gets its permissions
  // back just before its contents are listed. An error while incrementing gives the end iterator
  // and ends the loop.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored);
  }
  std::filesystem::remove_all(path_, ignored);
}

void TempDirectory::write(std::string_view name, std::string_view bytes) const {
  std::ofstream out(path_ / std::string(name), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write test file " + std::string(name));
}

std::string TempDirectory::read(std::string_view name) const {
  std::ifstream in(path_ / std::string(name), std::ios::binary);
  // A missing file throws, while an empty one gives an empty string.
  if (!in) throw std::runtime_error("cannot read test file " + std::string(name));
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace orx::testing
