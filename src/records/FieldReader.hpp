#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace orx {

// Where the field reader takes its bytes from: a record file, or memory in tests and the fuzzer.
class ByteSource {
 public:
  static constexpr int end = -1;

  virtual ~ByteSource() = default;
  // The next byte (0 to 255), or `end`. Failures are thrown.
  virtual int nextByte() = 0;
};

// Bytes held in memory, for reading fields without a file.
class MemoryByteSource : public ByteSource {
 public:
  explicit MemoryByteSource(std::string_view bytes) : bytes_(bytes) {}

  int nextByte() override { return taken_ < bytes_.size() ? static_cast<unsigned char>(bytes_[taken_++]) : end; }
  // How many bytes the reader has asked for.
  std::size_t taken() const { return taken_; }

 private:
  std::string_view bytes_;
  std::size_t taken_ = 0;
};

// Reads the fields of a record line one at a time, taking bytes from the source only as far as the
// field needs (one byte of look-ahead), so whatever follows the last field read is never taken.
class FieldReader {
 public:
  explicit FieldReader(ByteSource& source) : source_(source) {}

  // The next field, or nothing when the end of the file comes before its first character.
  std::optional<std::string> readField();

 private:
  // Ctrl-Z counts as the end of the file wherever it stands, and the end stays the end.
  int peek();
  void take() { lookahead_.reset(); }
  void skipSpaces();
  std::string readQuotedField();
  std::string readUnquotedField();

  ByteSource& source_;
  std::optional<int> lookahead_;
  bool ended_ = false;
};

}  // namespace orx
