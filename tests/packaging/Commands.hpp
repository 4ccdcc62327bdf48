#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <string_view>

#include "support/process/ChildProcess.hpp"

namespace orx::testing {

// The files under `root`, as paths relative to it, with their permission bits.
std::set<std::pair<std::string, unsigned>> filesUnder(const std::filesystem::path& root);

// Where the tests find the sources of the package.
inline std::filesystem::path sourceDirectory() { return ORX_SOURCE_DIR; }

}  // namespace orx::testing
