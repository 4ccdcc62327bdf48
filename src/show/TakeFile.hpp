#pragma once

// The take file of --script: the answers of a take, in TOML, read like the show file.
//
//   answers = ["7ALPHA", "MERCER", "DESMOND R.", "123-45-6789", "N", "N"]

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace orx {

// The answers of a take file's bytes, in code page 437, `fileName` for the messages. Throws
// ShowFileError, whose message starts with "FILE:LINE: ": a file that is no TOML, a key other than
// answers, no answers, answers that are not an array of texts, or an answer that cannot be typed (a
// character without a code page 437 form or that no key types, more than a line entry's 255).
std::vector<std::string> parseTake(std::string_view bytes, std::string_view fileName);

// The file, read and parsed; one that cannot be read throws ShowFileError too.
std::vector<std::string> readTakeFile(const std::filesystem::path& path);

}  // namespace orx
