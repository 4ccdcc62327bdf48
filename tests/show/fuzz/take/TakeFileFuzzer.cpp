// Feeds arbitrary bytes to the take file reader: it either gives answers that the keys can type or
// refuses the file with a message that names it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "flow/Settings.hpp"
#include "show/TakeFile.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    for (const std::string& answer : orx::parseTake(bytes, "fuzz.toml")) {
      if (answer.size() > 255) std::abort();
      for (const char c : answer) {
        if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) == 255) std::abort();
      }
    }
  } catch (const orx::ShowFileError& error) {
    if (std::string_view(error.what()).find("fuzz.toml:") != 0) std::abort();
  }
  return 0;
}
