#pragma once

#include <filesystem>

#include "console/window/Picture.hpp"

namespace orx::testing {

// A PNG file's pixels as 0x00RRGGBB, read back with libpng; an empty picture, with a test failure
// added, when libpng cannot read it.
Picture readPngFile(const std::filesystem::path& file);

}  // namespace orx::testing
