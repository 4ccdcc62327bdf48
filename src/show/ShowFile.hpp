#pragma once

// The show file: a production's own settings and screen texts, in TOML. [settings] holds options of
// the command line by their long names; [texts] holds the fixed texts of the screens by their keys,
// and the agency's names.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "flow/ScreenTexts.hpp"
#include "flow/Settings.hpp"

namespace orx {

// The show file read from the data folder when no other is named.
inline constexpr std::string_view defaultShowFileName = "orxterm.toml";

struct Show {
  std::vector<ShowSetting> settings;  // checked for names and kinds; their values parseOptions checks
  ScreenTexts texts = builtInTexts();
};

// A show file's bytes, `fileName` for the messages. Throws ShowFileError, whose message starts with
// "FILE:LINE: " and names the key (and for a text too long, its budget): a file that is no TOML, an
// unknown table or key (with the nearest known one), a value of the wrong type, a text with a
// character that has no code page 437 form, or a text that does not fit its place.
Show parseShow(std::string_view bytes, std::string_view fileName);

// The file, read and parsed; one that cannot be read throws ShowFileError too.
Show readShowFile(const std::filesystem::path& path);

// A complete show file of the built-in settings and texts, each with a comment on its place and budget;
// it parses back to the built-in behaviour.
std::string builtInShowFile();

}  // namespace orx
