#pragma once

#include <filesystem>
#include <string>

#include "console/window/Picture.hpp"

namespace orx {

// A PNG file of 8-bit RGB pixels of the picture. Throws std::invalid_argument when the picture holds
// other than width x height pixels, std::runtime_error when libpng cannot encode it.
std::string pngFileBytes(const Picture& picture);

// Writes the picture as a PNG file through a ReplacementFile, so that the file is either as it was or
// the whole picture. Throws as pngFileBytes, or FileReplaceError ("cannot write": the caller names
// the file).
void writePngFile(const std::filesystem::path& path, const Picture& picture);

}  // namespace orx
