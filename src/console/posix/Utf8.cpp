/*
 * Decodes one UTF-8 sequence: the lead byte fixes the length, each continuation byte adds six
 * bits, and the finished value is range-checked.
 */
#include "console/posix/Utf8.hpp"

namespace orx {

Utf8Character decodeUtf8(std::string_view bytes) {
  using Status = Utf8Character::Status;
  const auto lead = static_cast<unsigned char>(bytes[0]);
  if (lead < 0x80) return {Status::complete, lead, 1};
  std::size_t length = 0;
  char32_t character = 0;
  char32_t smallest = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, character = lead & 0x1F, smallest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, character = lead & 0x0F, smallest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, character = lead & 0x07, smallest = 0x10000;
  } else {
    return {Status::invalid, 0, 1};
  }
  for (std::size_t i = 1; i < length; ++i) {
    // Checked before the byte is read, so E2 82 alone is incomplete with length 2.
    if (i == bytes.size()) return {Status::incomplete, 0, i};
    const auto next = static_cast<unsigned char>(bytes[i]);
    if ((next & 0xC0) != 0x80) return {Status::invalid, 0, i};
    character = (character << 6) | (next & 0x3F);
  }
  // Overlong forms pass the byte tests but come out too small: E0 80 80 gives 0, below 0x800.
  if (character < smallest || character > 0x10FFFF || (character >= 0xD800 && character <= 0xDFFF)) {
    return {Status::invalid, 0, length};
  }
  return {Status::complete, character, length};
}

}  // namespace orx
