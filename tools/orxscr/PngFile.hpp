#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace orx {

// A PNG file of 8-bit RGB pixels from `width` x `height` pixels 0x00RRGGBB, row by row.
// Throws std::runtime_error when libpng cannot encode them.
std::string pngFileBytes(int width, int height, std::span<const std::uint32_t> pixels);

}  // namespace orx
