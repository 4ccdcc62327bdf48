#pragma once

#include <cstdio>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace orx {

// A record file operation that failed. The flow's error trap catches it.
class RecordFileFailure : public std::runtime_error {
 public:
  enum class Kind {
    badFileName,
    alreadyOpen,
    fileNotFound,
    pathNotFound,
    accessDenied,
    cannotCreate,
    writeFailed,
    pastEndOfFile,
    deviceError,
  };
  enum class Operation { read, write };

  RecordFileFailure(Kind kind, Operation operation, std::string fileName);

  Kind kind() const { return kind_; }
  Operation operation() const { return operation_; }
  // The file name as formed (letters in capitals).
  const std::string& fileName() const { return fileName_; }

 private:
  Kind kind_;
  Operation operation_;
  std::string fileName_;
};

// The record files: one record per file, one line of quoted, comma-separated fields ended by CR LF,
// in code page 437 bytes. One file can be open at a time (the slot).
class RecordFile {
 public:
  // Files are named relative to `directory` (the current directory in the program).
  explicit RecordFile(std::filesystem::path directory = ".");
  ~RecordFile();
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  // Replaces the file's contents with the record line; the old record stays whole if that fails.
  void writeRecord(std::string_view fileName, const std::vector<std::string>& fields);
  // Reads destinations.size() fields into the destinations in order, each stored as soon as it is
  // read. On pastEndOfFile the fields before stay stored and the file stays open.
  void readRecord(std::string_view fileName, std::span<std::string* const> destinations);
  // Closes a file that a failed read left open; nothing when the slot is free.
  void closeAllFiles();

 private:
  std::filesystem::path directory_;
  std::FILE* openFile_ = nullptr;
};

}  // namespace orx
