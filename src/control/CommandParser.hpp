#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "flow/Cue.hpp"

namespace orx {

inline constexpr std::size_t longestCommand = 4096;
inline constexpr std::size_t longestTypedText = 255;

// A command from the control desk, read: the cue, or why it was refused. `name` and `id` are what
// could be read of it, for the answer.
struct ParsedCommand {
  std::optional<Cue> cue;
  std::optional<std::string> name;
  std::optional<std::string> id;
  std::string error;
};

// Reads a command: a JSON object {"cmd": NAME, "id": TEXT, ...} or a bare word (letters and "-",
// any case) naming a command without arguments.
ParsedCommand parseCommand(std::string_view payload);

// One key by its name ("Enter", "F5", "Ctrl+C", "Alt+X"), in any case.
std::optional<Key> keyNamed(std::string_view name);

}  // namespace orx
