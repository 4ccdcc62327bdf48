// Feeds arbitrary bytes to the show file reader: it either gives a show or refuses the file with a
// message that names it, and every text it gives fits its budget.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "show/ShowFile.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    const orx::Show show = orx::parseShow(bytes, "fuzz.toml");
    for (const orx::TextKey& key : orx::textKeys()) {
      if (orx::shownWidth(show.texts.*key.text) > key.budget) std::abort();
    }
  } catch (const orx::ShowFileError& error) {
    if (std::string_view(error.what()).find("fuzz.toml:") != 0) std::abort();
  }
  return 0;
}
