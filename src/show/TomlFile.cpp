/*
 * Reads small TOML files and turns their faults into ShowFileError. A reader makes a TomlOrigin
 * for the file name, parses the bytes into a document and passes its texts through cp437Text;
 * faults that have a place in the file go through TomlOrigin::fail, which puts name and line
 * before the message.
 */
#include "show/TomlFile.hpp"

#include <cstdio>
#include <optional>
#include <system_error>

#include "console/posix/Cp437.hpp"
#include "console/posix/FileHelpers.hpp"
#include "console/posix/Utf8.hpp"
#include "flow/Settings.hpp"

namespace orx {

namespace {

// These files are a few kilobytes; anything far larger is none of them.
constexpr std::size_t largestTomlFile = 1 << 20;

}  // namespace

TomlOrigin::TomlOrigin(std::string_view fileName) : fileName_(printableText(fileName)) {}

std::string TomlOrigin::at(const toml::source_region& where) const {
  return fileName_ + ":" + std::to_string(where.begin.line);
}

void TomlOrigin::fail(const toml::source_region& where, const std::string& message) const {
  throw ShowFileError(at(where) + ": " + message);
}

toml::table parseTomlDocument(const TomlOrigin& origin, std::string_view bytes, std::string_view fileName) {
  try {
    return toml::parse(bytes, fileName);
  } catch (const toml::parse_error& error) {
    // fail does not return, so the function needs no value after the handler.
    origin.fail(error.source(), std::string(error.description()));
  }
}

std::string readTomlFileBytes(const std::filesystem::path& path, std::string_view kind) {
  std::string bytes;
  try {
    // Asking for one byte more than the limit reveals a file that is too large: 1048576 bytes
    // pass, 1048577 are refused below.
    bytes = readFile(path, largestTomlFile + 1);
  } catch (const std::system_error& error) {
    throw ShowFileError("cannot read the " + std::string(kind) + " " + printableText(path.string()) + ": " +
                        error.code().message());
  }
  if (bytes.size() > largestTomlFile) {
    throw ShowFileError("the " + std::string(kind) + " " + printableText(path.string()) + " is larger than 1 MiB");
  }
  return bytes;
}

// Decodes one character per round and steps on by its length in UTF-8, so the result has one byte
// per character: the two bytes C3 A9 (e with acute accent) become the single byte 82. An
// incomplete or malformed sequence fails like a character without a glyph. An empty text gives an
// empty result.
std::string cp437Text(const TomlOrigin& origin, const toml::source_region& where, std::string_view key,
                      std::string_view utf8) {
  std::string bytes;
  for (std::size_t at = 0; at < utf8.size();) {
    const Utf8Character decoded = decodeUtf8(utf8.substr(at));
    const auto glyph = decoded.status == Utf8Character::Status::complete ? unicodeToCp437(decoded.character)
                                                                          : std::nullopt;
    if (!glyph) {
      char code[16];
      std::snprintf(code, sizeof code, "U+%04lX", static_cast<unsigned long>(decoded.character));
      origin.fail(where, std::string(key) + ": the character " + code + " has no code page 437 form");
    }
    bytes.push_back(static_cast<char>(*glyph));
    at += decoded.length;
  }
  return bytes;
}

}  // namespace orx
