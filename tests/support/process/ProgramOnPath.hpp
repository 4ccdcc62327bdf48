#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace orx::testing {

// Where the shell would find the program `name` on PATH (this process's, or the list `path` given),
// or none, for tests that run an installed tool and skip when it is missing.
std::optional<std::filesystem::path> programOnPath(std::string_view name);
std::optional<std::filesystem::path> programOnPath(std::string_view name, std::string_view path);

}  // namespace orx::testing
