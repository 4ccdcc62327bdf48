#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace orx::testing {

// Where the shell would find the program `name` on PATH, or none, for tests that run an installed
// tool and skip when it is missing.
std::optional<std::filesystem::path> programOnPath(std::string_view name);

}  // namespace orx::testing
