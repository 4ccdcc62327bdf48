#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "console/Key.hpp"
#include "console/Platform.hpp"

namespace orx {

// The extended code given to a key the PC keyboard has no code for: an unknown escape sequence, or a
// typed character that code page 437 cannot show. The console treats it as "any other key".
inline constexpr std::uint8_t unrecognisedKeyCode = 0xFF;

// The terminal's answer to a cursor position request: where its cursor stands, 1-based.
struct CursorReport {
  int row = 0;
  int column = 0;
  bool operator==(const CursorReport&) const = default;
};

// One escape sequence the decoder knows and the key it stands for.
struct KeySequence {
  std::string bytes;
  Key key;
};

// Every key sequence the decoder knows, sorted by bytes: the table that names them.
std::span<const KeySequence> keySequenceTable();

// Turns the bytes a terminal sends into PC keys: UTF-8 characters into code page 437, control bytes
// into their Ctrl keys, and the escape sequences of the common terminals into extended keys. Time is
// an input: the caller says when bytes arrived and what time it is, so that a lone Esc is told from the
// start of a sequence by `escapeTimeout` without the decoder reading a clock. It is the only reader of
// the terminal's bytes: the answer to a cursor position request is one of its events too.
class KeyDecoder {
 public:
  static constexpr Nanoseconds escapeTimeout = std::chrono::milliseconds(25);

  // Takes the bytes of one read, made at `now`.
  void feed(std::string_view bytes, Nanoseconds now);
  // The next key, if one is complete at `now`. Bytes held back for `escapeTimeout` become keys alone.
  std::optional<Key> nextKey(Nanoseconds now);
  // When the bytes held back will become keys on their own; none when nothing is held back.
  std::optional<Nanoseconds> heldUntil() const;
  // Drops every key and every byte held back.
  void clear();
  // The next `ESC [ row ; column R` is the answer to a cursor position request just sent, not a key
  // (it has the form of a modified F3).
  void expectCursorReport();
  // The answer that came since expectCursorReport(), once.
  std::optional<CursorReport> takeCursorReport();

 private:
  void decodeHeldBytes(Nanoseconds now);
  void releaseHeldBytes();

  std::string held_;
  Nanoseconds heldSince_{0};
  std::deque<Key> keys_;
  bool expectingCursorReport_ = false;
  std::optional<CursorReport> cursorReport_;
};

}  // namespace orx
