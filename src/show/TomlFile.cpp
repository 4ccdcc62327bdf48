#include "show/TomlFile.hpp"

#include <cstdio>
#include <optional>
#include <system_error>

#include "console/posix/Cp437.hpp"
#include "console/posix/FileHelpers.hpp"
#include "console/posix/Utf8.hpp"
#include "flow/Settings.hpp"

namespace orx {

namespace {

// These files are a few kilobytes; anything far larger is none of them.
constexpr std::size_t largestTomlFile = 1 << 20;

// A TOML file as toml++ 3.3.0 can read it safely. Its Unicode whitespace test meets many characters
// above ASCII (É among them) with undefined behaviour, and it makes that test wherever the parser is
// not inside a well-formed text. So every quoted text is handed over in the same meaning with its
// characters above ASCII as \u escapes (a literal text becomes a basic one), and a character above
// ASCII outside quotes and comments, where TOML takes none, is refused here. Lines stay as they are.
struct SafeDocument {
  std::string text;
  std::optional<int> unsafeLine;  // the line of a character that cannot be handed over
};

SafeDocument safeForLibrary(std::string_view bytes) {
  enum class State { outside, comment, basic, literal, multiLineBasic, multiLineLiteral };
  State state = State::outside;
  SafeDocument safe;
  int line = 1;
  const auto high = [](char c) { return static_cast<unsigned char>(c) >= 0x80; };
  std::size_t at = bytes.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  // A character above ASCII in a text, as an escape; bytes that are no UTF-8 are left to the library,
  // which refuses them before it tests them.
  const auto escapeHigh = [&] {
    const Utf8Character decoded = decodeUtf8(bytes.substr(at));
    if (decoded.status != Utf8Character::Status::complete) {
      safe.text.push_back(bytes[at++]);
      return;
    }
    char escape[16];
    std::snprintf(escape, sizeof escape, decoded.character > 0xFFFF ? "\\U%08lX" : "\\u%04lX",
                  static_cast<unsigned long>(decoded.character));
    safe.text += escape;
    at += decoded.length;
  };
  // A run of three to five quotes ends a multi-line text: the first ones are the text's, the last
  // three close it. Gives how many quotes the run has.
  const auto quoteRun = [&] {
    std::size_t end = at;
    while (end < bytes.size() && bytes[end] == bytes[at]) ++end;
    return end - at;
  };
  while (at < bytes.size()) {
    const char c = bytes[at];
    if (c == '\n') ++line;
    switch (state) {
      case State::outside:
        if (high(c)) {
          safe.unsafeLine = line;
          return safe;
        }
        if (c == '#') state = State::comment;
        if (c == '"' || c == '\'') {
          const bool multiLine = quoteRun() >= 3;
          state = c == '"' ? (multiLine ? State::multiLineBasic : State::basic)
                           : (multiLine ? State::multiLineLiteral : State::literal);
          safe.text += multiLine ? "\"\"\"" : "\"";
          at += multiLine ? 3 : 1;
          continue;
        }
        break;
      case State::comment:
        if (c == '\n') state = State::outside;
        break;
      case State::basic:
      case State::multiLineBasic:
        if (high(c)) {
          escapeHigh();
          continue;
        }
        if (c == '\\') {
          // An escape: the backslash and the character it escapes as they are; one above ASCII
          // escapes nothing.
          if (at + 1 < bytes.size() && high(bytes[at + 1])) {
            safe.unsafeLine = line;
            return safe;
          }
          safe.text.append(bytes.substr(at, 2));
          if (bytes.substr(at, 2) == "\\\n") ++line;
          at += 2;
          continue;
        }
        if (state == State::basic && (c == '"' || c == '\n')) state = State::outside;
        if (state == State::multiLineBasic && c == '"' && quoteRun() >= 3) {
          safe.text.append(bytes.substr(at, quoteRun()));
          at += quoteRun();
          state = State::outside;
          continue;
        }
        break;
      case State::literal:
      case State::multiLineLiteral: {
        if (high(c)) {
          escapeHigh();
          continue;
        }
        const bool closes = state == State::literal ? c == '\'' || c == '\n' : c == '\'' && quoteRun() >= 3;
        if (closes) {
          if (state == State::multiLineLiteral) {
            for (std::size_t quote = 3; quote < quoteRun(); ++quote) safe.text += '\'';
            safe.text += "\"\"";
            at += quoteRun() - 1;
          }
          safe.text += c == '\n' ? '\n' : '"';
          ++at;
          state = State::outside;
          continue;
        }
        // In a basic text, the backslash and the quote are escaped.
        if (c == '\\' || c == '"') safe.text += '\\';
        break;
      }
    }
    safe.text.push_back(c);
    ++at;
  }
  return safe;
}

}  // namespace

TomlOrigin::TomlOrigin(std::string_view fileName) : fileName_(printableText(fileName)) {}

std::string TomlOrigin::at(const toml::source_region& where) const {
  return fileName_ + ":" + std::to_string(where.begin.line);
}

void TomlOrigin::fail(const toml::source_region& where, const std::string& message) const {
  throw ShowFileError(at(where) + ": " + message);
}

toml::table parseTomlDocument(const TomlOrigin& origin, std::string_view bytes, std::string_view fileName) {
  const SafeDocument safe = safeForLibrary(bytes);
  if (safe.unsafeLine) {
    throw ShowFileError(printableText(fileName) + ":" + std::to_string(*safe.unsafeLine) +
                        ": a character that is not ASCII outside a quoted text, or escaped");
  }
  try {
    return toml::parse(safe.text, fileName);
  } catch (const toml::parse_error& error) {
    origin.fail(error.source(), std::string(error.description()));
  }
}

std::string readTomlFileBytes(const std::filesystem::path& path, std::string_view kind) {
  std::string bytes;
  try {
    bytes = readFile(path, largestTomlFile + 1);
  } catch (const std::system_error& error) {
    throw ShowFileError("cannot read the " + std::string(kind) + " " + printableText(path.string()) + ": " +
                        error.code().message());
  }
  if (bytes.size() > largestTomlFile) {
    throw ShowFileError("the " + std::string(kind) + " " + printableText(path.string()) + " is larger than 1 MiB");
  }
  return bytes;
}

std::string cp437Text(const TomlOrigin& origin, const toml::source_region& where, std::string_view key,
                      std::string_view utf8) {
  std::string bytes;
  for (std::size_t at = 0; at < utf8.size();) {
    const Utf8Character decoded = decodeUtf8(utf8.substr(at));
    const auto glyph = decoded.status == Utf8Character::Status::complete ? unicodeToCp437(decoded.character)
                                                                          : std::nullopt;
    if (!glyph) {
      char code[16];
      std::snprintf(code, sizeof code, "U+%04lX", static_cast<unsigned long>(decoded.character));
      origin.fail(where, std::string(key) + ": the character " + code + " has no code page 437 form");
    }
    bytes.push_back(static_cast<char>(*glyph));
    at += decoded.length;
  }
  return bytes;
}

}  // namespace orx
