#pragma once

// What the readers of the TOML files (the show file, the take file) share: the document parsed with
// its faults as messages "FILE:LINE: ...", the file read with a bound on its size, and texts turned
// into code page 437.

#include <filesystem>
#include <string>
#include <string_view>
#include <toml++/toml.h>

namespace orx {

// What the messages of one file begin with. Its faults throw ShowFileError.
class TomlOrigin {
 public:
  explicit TomlOrigin(std::string_view fileName);
  std::string at(const toml::source_region& where) const;
  [[noreturn]] void fail(const toml::source_region& where, const std::string& message) const;

 private:
  std::string fileName_;
};

// The document of the file's bytes; a file that is no TOML fails at the line of its fault.
toml::table parseTomlDocument(const TomlOrigin& origin, std::string_view bytes, std::string_view fileName);

// The bytes of a file of kind `kind` ("show file", "take file"): one that cannot be read, or that is
// larger than 1 MiB, throws ShowFileError naming it.
std::string readTomlFileBytes(const std::filesystem::path& path, std::string_view kind);

// A text of the file as code page 437 bytes; a character without a code page 437 form fails, naming
// `key`.
std::string cp437Text(const TomlOrigin& origin, const toml::source_region& where, std::string_view key,
                      std::string_view utf8);

}  // namespace orx
