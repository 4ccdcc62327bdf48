#pragma once

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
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
    // Another session held the data folder's lock for the whole lock timeout.
    busy,
  };
  enum class Operation { read, write };

  // `cause` says what is wrong for the operator (the system's error text, "3 fields; 21 are read").
  RecordFileFailure(Kind kind, Operation operation, std::string fileName, std::string cause = {});

  Kind kind() const { return kind_; }
  Operation operation() const { return operation_; }
  // The file name as formed (letters in capitals).
  const std::string& fileName() const { return fileName_; }
  const std::string& cause() const { return cause_; }

 private:
  Kind kind_;
  Operation operation_;
  std::string fileName_;
  std::string cause_;
};

// The failure's kind as events and reports name it: "file-not-found".
const char* recordFailureName(RecordFileFailure::Kind kind);

// The bytes of a record file: each field in double quotes, separated by commas, ended by CR LF.
std::string recordLine(const std::vector<std::string>& fields);

class FileReplaceError;
class ReplacementFile;

// A record written out whole beside its file (synced and closed, so that many can wait at once), not
// yet in its place: commit() renames it over the file, and one dropped uncommitted leaves the file as
// it was. The caller holds the data folder's exclusive
// RecordLock from the making to the commit; `fileName` is formed and checked already. Failures are
// RecordFileFailure (write), as for RecordFile::writeRecord.
class StagedRecord {
 public:
  StagedRecord(const std::filesystem::path& directory, std::string fileName, const std::vector<std::string>& fields);
  ~StagedRecord();
  StagedRecord(StagedRecord&&) noexcept;
  StagedRecord& operator=(StagedRecord&&) noexcept;

  void commit();
  const std::string& fileName() const { return fileName_; }

 private:
  [[noreturn]] void failReplacing(const FileReplaceError& failure) const;

  std::string fileName_;
  bool recordExists_ = false;
  std::unique_ptr<ReplacementFile> replacement_;
};

// The record files: one record per file, one line of quoted, comma-separated fields ended by CR LF,
// in code page 437 bytes. One file can be open at a time (the slot). Each read and write takes the
// data folder's RecordLock for its own length, so that many sessions can share one folder.
class RecordFile {
 public:
  // Files are named relative to `directory` (the current directory in the program). A read or write
  // that cannot have the folder's lock within `lockTimeout` fails with busy.
  explicit RecordFile(std::filesystem::path directory = ".",
                      std::chrono::milliseconds lockTimeout = std::chrono::seconds(5));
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
  std::chrono::milliseconds lockTimeout_;
  std::FILE* openFile_ = nullptr;
};

}  // namespace orx
