// Feeds arbitrary bytes to the command parser and checks what it promises whatever the input: a cue
// or a reason, never both; typed text of at most 255 keys, one key for a key command; the answer's
// name that of the cue.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "control/CommandParser.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view payload(reinterpret_cast<const char*>(data), size);
  const orx::ParsedCommand parsed = orx::parseCommand(payload);
  if (parsed.cue.has_value() == !parsed.error.empty()) std::abort();
  if (!parsed.cue) return 0;
  if (parsed.name != parsed.cue->name || parsed.id != parsed.cue->id) std::abort();
  if (parsed.cue->kind == orx::Cue::Kind::type && parsed.cue->keys.size() > orx::longestTypedText) std::abort();
  if (parsed.cue->kind == orx::Cue::Kind::key && parsed.cue->keys.size() != 1) std::abort();
  return 0;
}
