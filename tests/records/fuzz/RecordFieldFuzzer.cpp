// Feeds arbitrary bytes to the field reader and checks what it promises whatever the input: it
// comes to the end, and never yields a code 0 or a Ctrl-Z.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "records/FieldReader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  orx::MemoryByteSource source(bytes);
  orx::FieldReader reader(source);
  // Every field takes at least one byte, so the end comes by the read after `size` fields.
  for (std::size_t i = 0; i <= size + 1; ++i) {
    const auto field = reader.readField();
    if (!field) return 0;
    if (field->find_first_of(std::string_view("\0\x1a", 2)) != std::string::npos || field->size() > size) {
      std::abort();
    }
  }
  std::abort();
}
