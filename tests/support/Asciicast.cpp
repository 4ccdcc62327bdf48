/*
 * Turns a recorded asciicast back into a header and three lists of events. readCast loads a whole
 * file and hands it to appendCastLines, which cuts it into lines, sorts the events by type and
 * passes their data through decodeJsonString. A Cast can be filled over several calls: its empty
 * header is what marks the next line as the first.
 */
#include "support/Asciicast.hpp"

#include <fstream>
#include <iterator>
#include <regex>
#include <stdexcept>

namespace orx::testing {

namespace {

void appendUtf8(std::string& text, std::uint32_t code) {
  if (code < 0x80) {
    text += static_cast<char>(code);
  } else if (code < 0x800) {
    text += static_cast<char>(0xC0 | (code >> 6));
    text += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    text += static_cast<char>(0xE0 | (code >> 12));
    text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace

std::string decodeJsonString(std::string_view json) {
  // The size is tested first, so that a lone quote does not count as both the opening and the
  // closing one.
  if (json.size() < 2 || json.front() != '"' || json.back() != '"') throw std::invalid_argument("no quotes");
  std::string text;
  for (std::size_t i = 1; i + 1 < json.size(); ++i) {
    const char c = json[i];
    if (static_cast<unsigned char>(c) < 0x20 || c == '"') throw std::invalid_argument("unescaped byte");
    if (c != '\\') {
      text += c;
      continue;
    }
    // Moves on to the letter of the escape. If that is already the closing quote, the backslash
    // had nothing to escape.
    if (++i + 1 >= json.size()) throw std::invalid_argument("escape at the end");
    switch (json[i]) {
      case '"': text += '"'; break;
      case '\\': text += '\\'; break;
      case '/': text += '/'; break;
      case 'b': text += '\b'; break;
      case 'f': text += '\f'; break;
      case 'n': text += '\n'; break;
      case 'r': text += '\r'; break;
      case 't': text += '\t'; break;
      case 'u':
        // With i on the u, the digits are at i + 1 to i + 4, and i + 5 must still exist for the
        // closing quote.
        if (i + 5 >= json.size()) throw std::invalid_argument("short \\u escape");
        appendUtf8(text, static_cast<std::uint32_t>(std::stoul(std::string(json.substr(i + 1, 4)), nullptr, 16)));
        i += 4;
        break;
      default: throw std::invalid_argument("unknown escape");
    }
  }
  return text;
}

std::string Cast::allOutput() const {
  std::string bytes;
  for (const CastEvent& event : events) bytes += event.data;
  return bytes;
}

void appendCastLines(std::string_view lines, Cast& cast) {
  // An event is [TIME, TYPE, "DATA"], TYPE "o", "tone" or "border", TIME in seconds with six decimals
  // (read by hand: the regex library recurses for every byte of a long line).
  static const std::regex timeForm("[0-9]+\\.[0-9]{6}");
  std::size_t start = 0;
  // Text after the last newline is not read, so callers must pass whole lines.
  for (std::size_t end = lines.find('\n'); end != std::string_view::npos; end = lines.find('\n', start)) {
    const std::string line(lines.substr(start, end - start));
    start = end + 1;
    if (cast.header.empty()) {
      cast.header = line;
      continue;
    }
    // The type follows the time, which holds no quote.
    const std::size_t typeStart = line.find(", \"");
    // A missing time separator is carried on as npos; adding 3 to it would wrap round and search
    // from the wrong place.
    const std::size_t typeEnd = typeStart == std::string::npos ? typeStart : line.find("\", ", typeStart + 3);
    // The typeEnd test comes before the regex, so typeStart is a real position by the time the
    // time is cut out.
    if (line.size() < 2 || line.front() != '[' || line.back() != ']' || typeEnd == std::string::npos ||
        !std::regex_match(line.substr(1, typeStart - 1), timeForm)) {
      throw std::runtime_error("not an event: " + line);
    }
    const std::string type = line.substr(typeStart + 3, typeEnd - typeStart - 3);
    std::vector<CastEvent>* kind = type == "o" ? &cast.events : type == "tone" ? &cast.tones
                                                  : type == "border"            ? &cast.borders
                                                                                : nullptr;
    if (kind == nullptr) throw std::runtime_error("not an output, tone or border event: " + line);
    // The data keeps its quotes, which decodeJsonString needs. In [0.250000, "o", "hi"] typeStart
    // is 9, typeEnd 13 and dataStart 16, and the four characters up to the bracket are "hi" with
    // its quotes.
    const std::size_t dataStart = typeEnd + 3;
    kind->push_back({line.substr(1, typeStart - 1), decodeJsonString(line.substr(dataStart, line.size() - 1 - dataStart))});
  }
}

Cast readCast(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // A file that cannot be opened reads as empty and is refused here too. A last line without its
  // newline would otherwise be dropped unnoticed by appendCastLines.
  if (content.empty() || content.back() != '\n') throw std::runtime_error("the file does not end a line");
  Cast cast;
  appendCastLines(content, cast);
  return cast;
}

}  // namespace orx::testing
