#include "records/RecordFileName.hpp"

#include <algorithm>

#include "console/AsciiCase.hpp"

namespace orx {

namespace {

constexpr std::size_t maxBaseNameLength = 8;
constexpr std::size_t maxExtensionLength = 3;
constexpr std::string_view forbiddenCharacters = "\"*+,:;<=>?[]|\\/.";

bool isAllowedCharacter(char c) {
  const auto code = static_cast<unsigned char>(c);
  // Spaces and the characters above 127 are allowed and kept as they are.
  return code >= 32 && forbiddenCharacters.find(c) == std::string_view::npos;
}

bool isAllowedPart(std::string_view part, std::size_t maxLength) {
  return !part.empty() && part.size() <= maxLength && std::all_of(part.begin(), part.end(), isAllowedCharacter);
}

}  // namespace

// Names the platform reserves for devices elsewhere (CON, NUL, ...) are ordinary file names in a Linux
// directory, so they are accepted.
std::optional<std::string> formRecordFileName(std::string_view fileName) {
  const auto dot = fileName.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  if (!isAllowedPart(fileName.substr(0, dot), maxBaseNameLength) ||
      !isAllowedPart(fileName.substr(dot + 1), maxExtensionLength)) {
    return std::nullopt;
  }
  return asciiUpperCase(fileName);
}

}  // namespace orx
