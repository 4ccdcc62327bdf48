#pragma once

#include <string>
#include <string_view>

namespace orx {

// Letters a-z in capitals, every other byte as it is, whatever the locale: codes, record names and
// file names are compared in ASCII capitals, and a byte above ASCII is a code page 437 glyph.
constexpr char asciiUpperCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr char asciiLowerCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string asciiUpperCase(std::string_view text) {
  std::string capitals(text);
  for (char& c : capitals) c = asciiUpperCase(c);
  return capitals;
}

inline std::string asciiLowerCase(std::string_view text) {
  std::string small(text);
  for (char& c : small) c = asciiLowerCase(c);
  return small;
}

}  // namespace orx
