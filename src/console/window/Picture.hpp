#pragma once

#include <cstdint>
#include <vector>

namespace orx {

// A picture of 0x00RRGGBB pixels, row by row.
struct Picture {
  std::vector<std::uint32_t> pixels;
  int width = 0;
  int height = 0;
};

}  // namespace orx
