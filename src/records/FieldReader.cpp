#include "records/FieldReader.hpp"

namespace orx {

namespace {

constexpr int quote = '"';
constexpr int comma = ',';
constexpr int carriageReturn = '\r';
constexpr int lineFeed = '\n';
constexpr int endOfFileMark = 26;  // Ctrl-Z

}  // namespace

int FieldReader::peek() {
  if (ended_) return ByteSource::end;
  if (!lookahead_) lookahead_ = source_.nextByte();
  if (*lookahead_ == ByteSource::end || *lookahead_ == endOfFileMark) {
    ended_ = true;
    return ByteSource::end;
  }
  return *lookahead_;
}

void FieldReader::skipSpaces() {
  while (peek() == ' ') take();
}

std::optional<std::string> FieldReader::readField() {
  skipSpaces();
  const int first = peek();
  if (first == ByteSource::end) return std::nullopt;
  if (first == quote) {
    take();
    return readQuotedField();
  }
  return readUnquotedField();
}

// After the opening quote: everything up to the closing quote, codes 0 dropped; then the separator.
std::string FieldReader::readQuotedField() {
  std::string field;
  for (int c = peek(); c != ByteSource::end; c = peek()) {
    take();
    if (c == quote) {
      skipSpaces();
      const int separator = peek();
      if (separator == comma) {
        take();
      } else if (separator == carriageReturn) {
        take();
        if (peek() == lineFeed) take();
      }
      return field;
    }
    if (c != 0) field.push_back(static_cast<char>(c));
  }
  return field;
}

// Up to the first comma or CR, with LF and code 0 dropped and a CR right after a dropped LF dropped
// too; then trimmed, and cut to the quoted part when what is left starts with a quote.
std::string FieldReader::readUnquotedField() {
  std::string collected;
  bool afterDroppedLineFeed = false;
  for (int c = peek(); c != ByteSource::end; c = peek()) {
    take();
    if (c == comma) break;
    if (c == carriageReturn) {
      if (afterDroppedLineFeed) {
        afterDroppedLineFeed = false;
        continue;
      }
      if (peek() == lineFeed) take();
      break;
    }
    afterDroppedLineFeed = c == lineFeed;
    if (c != lineFeed && c != 0) collected.push_back(static_cast<char>(c));
  }

  const auto start = collected.find_first_not_of(" \t");
  if (start == std::string::npos) return {};
  if (collected[start] == quote) {
    const auto closing = collected.find(quote, start + 1);
    return collected.substr(start + 1, closing == std::string::npos ? std::string::npos : closing - start - 1);
  }
  const auto last = collected.find_last_not_of(' ');
  return collected.substr(start, last - start + 1);
}

}  // namespace orx
