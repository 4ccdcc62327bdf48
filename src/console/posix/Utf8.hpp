#pragma once

#include <cstddef>
#include <string_view>

namespace orx {

// The UTF-8 character at the front of some bytes.
struct Utf8Character {
  enum class Status {
    complete,    // `character`, `length` bytes long
    incomplete,  // the bytes end inside a sequence that is well-formed so far
    invalid,     // the first `length` bytes form no character: a bad lead byte (1), a sequence broken
                 // off by a byte that does not continue it (the bytes before that byte), or an
                 // overlong form, a surrogate or a value past U+10FFFF (the whole sequence)
  };
  Status status;
  char32_t character;
  std::size_t length;
};

// Decodes the character at the front of `bytes` (not empty).
Utf8Character decodeUtf8(std::string_view bytes);

}  // namespace orx
