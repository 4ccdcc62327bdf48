#include "records/RecordFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <optional>

#include "console/posix/FileHelpers.hpp"
#include "records/FieldReader.hpp"
#include "records/RecordFileName.hpp"
#include "records/RecordLock.hpp"

namespace orx {

namespace {

using Kind = RecordFileFailure::Kind;
using Operation = RecordFileFailure::Operation;

const char* describeKind(Kind kind) {
  switch (kind) {
    case Kind::badFileName: return "bad file name";
    case Kind::alreadyOpen: return "a record file is already open";
    case Kind::fileNotFound: return "file not found";
    case Kind::pathNotFound: return "path not found";
    case Kind::accessDenied: return "access denied";
    case Kind::cannotCreate: return "cannot create the file";
    case Kind::writeFailed: return "the record was not written in full";
    case Kind::pastEndOfFile: return "input past end of file";
    case Kind::deviceError: return "device error";
    case Kind::busy: return "the data folder is locked by another session";
  }
  return "record file failure";
}

[[noreturn]] void fail(Kind kind, Operation operation, const std::string& fileName, std::string cause = {}) {
  throw RecordFileFailure(kind, operation, fileName, std::move(cause));
}

// The system's text for an error, with what the program was doing.
std::string systemCause(std::string_view doing, int error) { return std::string(doing) + ": " + std::strerror(error); }

// How the system's errors map onto the failure kinds, by the step that met them:
//
//   errno                              opening to read,  making the          writing out,      renaming over
//                                      looking up the    temporary file      syncing, closing  the old file
//                                      file to write
//   ENOENT                             fileNotFound (1)  pathNotFound        writeFailed       pathNotFound
//   ENOTDIR, ENAMETOOLONG              pathNotFound      pathNotFound        writeFailed       pathNotFound
//   EACCES, EPERM                      accessDenied      (2)                 writeFailed       accessDenied
//   EROFS, EISDIR, ETXTBSY, EBUSY      accessDenied      accessDenied        writeFailed       accessDenied
//   ENOSPC, EDQUOT, EFBIG              accessDenied      cannotCreate        writeFailed       writeFailed
//   EIO, ENXIO, ENODEV                 deviceError       deviceError         writeFailed       deviceError
//   any other                          accessDenied      cannotCreate        writeFailed       writeFailed
//
//   (1) pathNotFound when the directory itself is missing; a file to write that is missing is made.
//   (2) accessDenied when the record file exists (it cannot be replaced), cannotCreate when it does not.
//   Beyond errno: a directory, pipe or device of the record's name, and a file without any read
//   (write) permission bit, are accessDenied. Reading bytes from an open record file fails with
//   deviceError whatever the error.
enum class Step { opening, makingTemporary, replacing };

bool isPathError(int error) { return error == ENOENT || error == ENOTDIR || error == ENAMETOOLONG; }
bool isDeviceError(int error) { return error == EIO || error == ENXIO || error == ENODEV; }
bool isRefusal(int error) {
  return error == EACCES || error == EPERM || error == EROFS || error == EISDIR || error == ETXTBSY ||
         error == EBUSY;
}

Kind kindOfError(int error, Step step, bool recordExists) {
  if (isDeviceError(error)) return Kind::deviceError;
  switch (step) {
    case Step::opening:
      if (error == ENOENT) return Kind::fileNotFound;
      return isPathError(error) ? Kind::pathNotFound : Kind::accessDenied;
    case Step::makingTemporary:
      if (isPathError(error)) return Kind::pathNotFound;
      if (error == EACCES || error == EPERM) return recordExists ? Kind::accessDenied : Kind::cannotCreate;
      return isRefusal(error) ? Kind::accessDenied : Kind::cannotCreate;
    case Step::replacing:
      if (isPathError(error)) return Kind::pathNotFound;
      return isRefusal(error) ? Kind::accessDenied : Kind::writeFailed;
  }
  return Kind::deviceError;
}

bool isDirectory(const std::filesystem::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// A file without any read (or write) permission bit is refused even to a user whom the system would
// let through, such as root: the record files keep the meaning of a read-only file.
bool anyoneMayRead(const struct stat& status) { return (status.st_mode & (S_IRUSR | S_IRGRP | S_IROTH)) != 0; }
bool anyoneMayWrite(const struct stat& status) { return (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0; }

// A record reached through a symbolic link is replaced where the link leads, as writing it in place
// would: the link stays, and the file it names gets the new record.
std::filesystem::path followLink(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::is_symlink(path, error)) return path;
  std::filesystem::path resolved = std::filesystem::canonical(path, error);
  return error ? path : resolved;
}

// Bytes of an open record file, taken one at a time through the stream's buffer.
class FileByteSource : public ByteSource {
 public:
  FileByteSource(std::FILE* file, const std::string& fileName) : file_(file), fileName_(fileName) {}

  int nextByte() override {
    const int byte = std::getc(file_);
    if (byte == EOF && std::ferror(file_)) fail(Kind::deviceError, Operation::read, fileName_);
    return byte == EOF ? end : byte;
  }

 private:
  std::FILE* file_;
  const std::string& fileName_;
};

std::string formedNameOrFail(std::string_view fileName, Operation operation) {
  auto formed = formRecordFileName(fileName);
  if (!formed) fail(Kind::badFileName, operation, std::string(fileName));
  return *formed;
}

}  // namespace

RecordFileFailure::RecordFileFailure(Kind kind, Operation operation, std::string fileName, std::string cause)
    : std::runtime_error(std::string(operation == Operation::read ? "cannot read " : "cannot write ") + fileName +
                         ": " + describeKind(kind)),
      kind_(kind),
      operation_(operation),
      fileName_(std::move(fileName)),
      cause_(std::string(operation == Operation::read ? "cannot be read: " : "cannot be written: ") +
             (cause.empty() ? describeKind(kind) : cause)) {}

const char* recordFailureName(RecordFileFailure::Kind kind) {
  switch (kind) {
    case Kind::badFileName: return "bad-file-name";
    case Kind::alreadyOpen: return "already-open";
    case Kind::fileNotFound: return "file-not-found";
    case Kind::pathNotFound: return "path-not-found";
    case Kind::accessDenied: return "access-denied";
    case Kind::cannotCreate: return "cannot-create";
    case Kind::writeFailed: return "write-failed";
    case Kind::pastEndOfFile: return "past-end-of-file";
    case Kind::deviceError: return "device-error";
    case Kind::busy: return "busy";
  }
  return "record-file-failure";
}

std::string recordLine(const std::vector<std::string>& fields) {
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line.push_back(',');
    line.push_back('"');
    line += fields[i];
    line.push_back('"');
  }
  line += "\r\n";
  return line;
}

StagedRecord::StagedRecord(const std::filesystem::path& directory, std::string fileName,
                           const std::vector<std::string>& fields)
    : fileName_(std::move(fileName)) {
  const std::filesystem::path target = directory / fileName_;
  // The rename of the commit would replace a file that may not be written, so the old file is checked first.
  struct stat existing {};
  recordExists_ = ::stat(target.c_str(), &existing) == 0;
  const int lookupError = recordExists_ ? 0 : errno;
  if (recordExists_) {
    if (!S_ISREG(existing.st_mode) || !anyoneMayWrite(existing) ||
        ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
      fail(Kind::accessDenied, Operation::write, fileName_,
           !S_ISREG(existing.st_mode) ? "not a plain file" : "the file may not be written");
    }
  } else if (lookupError != ENOENT || !isDirectory(directory)) {
    const Kind kind = kindOfError(lookupError, Step::opening, false);
    fail(kind == Kind::fileNotFound ? Kind::pathNotFound : kind, Operation::write, fileName_,
         lookupError == ENOENT ? "the data folder is not there" : systemCause("looking it up", lookupError));
  }

  const std::filesystem::path replaced = recordExists_ ? followLink(target) : target;
  try {
    replacement_ = std::make_unique<ReplacementFile>(replaced);
    // The new record keeps the old one's owner and permissions, as a file written over in place
    // would; failing to copy them loses no data. The owner goes first: changing it may clear set-id bits.
    if (recordExists_) {
      (void)::fchown(replacement_->descriptor(), existing.st_uid, existing.st_gid);
      (void)::fchmod(replacement_->descriptor(), existing.st_mode & 07777);
    }
    replacement_->write(recordLine(fields));
    replacement_->finish();
  } catch (const FileReplaceError& failure) {
    failReplacing(failure);
  }
}

StagedRecord::~StagedRecord() = default;
StagedRecord::StagedRecord(StagedRecord&&) noexcept = default;
StagedRecord& StagedRecord::operator=(StagedRecord&&) noexcept = default;

void StagedRecord::commit() {
  try {
    replacement_->commit();
  } catch (const FileReplaceError& failure) {
    failReplacing(failure);
  }
}

void StagedRecord::failReplacing(const FileReplaceError& failure) const {
  switch (failure.step()) {
    case FileReplaceError::Step::creating:
      fail(kindOfError(failure.code().value(), Step::makingTemporary, recordExists_), Operation::write, fileName_,
           systemCause("making the new file in the data folder", failure.code().value()));
    case FileReplaceError::Step::writing:
      fail(Kind::writeFailed, Operation::write, fileName_, systemCause("writing", failure.code().value()));
    case FileReplaceError::Step::renaming:
      fail(kindOfError(failure.code().value(), Step::replacing, recordExists_), Operation::write, fileName_,
           systemCause("putting the new file in place", failure.code().value()));
  }
  fail(Kind::writeFailed, Operation::write, fileName_);
}

RecordFile::RecordFile(std::filesystem::path directory, std::chrono::milliseconds lockTimeout)
    : directory_(std::move(directory)), lockTimeout_(lockTimeout) {}

RecordFile::~RecordFile() { closeAllFiles(); }

void RecordFile::writeRecord(std::string_view fileName, const std::vector<std::string>& fields) {
  const std::string name = formedNameOrFail(fileName, Operation::write);
  if (openFile_ != nullptr) fail(Kind::alreadyOpen, Operation::write, name);
  // Held from the look at the old file to the rename, so that writes of one record come one after another.
  const RecordLock lock(directory_, RecordLock::Mode::exclusive, lockTimeout_);
  if (lock.busy()) fail(Kind::busy, Operation::write, name);
  StagedRecord(directory_, name, fields).commit();
}

void RecordFile::readRecord(std::string_view fileName, std::span<std::string* const> destinations) {
  const std::string name = formedNameOrFail(fileName, Operation::read);
  if (openFile_ != nullptr) fail(Kind::alreadyOpen, Operation::read, name);
  const std::filesystem::path source = directory_ / name;
  // Held to the last field; a record cut short keeps its file open without the lock.
  const RecordLock lock(directory_, RecordLock::Mode::shared, lockTimeout_);
  if (lock.busy()) fail(Kind::busy, Operation::read, name);

  // O_NONBLOCK keeps a pipe of that name from hanging the program; it does nothing to a regular file.
  const int descriptor = ::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) {
    const int openError = errno;
    const Kind kind = kindOfError(openError, Step::opening, false);
    fail(kind == Kind::fileNotFound && !isDirectory(directory_) ? Kind::pathNotFound : kind, Operation::read, name,
         std::strerror(openError));
  }
  struct stat status {};
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || !anyoneMayRead(status)) {
    ::close(descriptor);
    fail(Kind::accessDenied, Operation::read, name,
         S_ISREG(status.st_mode) ? "the file may not be read" : "not a plain file");
  }
  openFile_ = ::fdopen(descriptor, "rb");
  if (openFile_ == nullptr) {
    ::close(descriptor);
    fail(Kind::accessDenied, Operation::read, name);
  }

  FileByteSource bytes(openFile_, name);
  FieldReader reader(bytes);
  std::size_t stored = 0;
  try {
    for (; stored < destinations.size(); ++stored) {
      std::optional<std::string> field = reader.readField();
      if (!field) break;
      *destinations[stored] = std::move(*field);
    }
  } catch (...) {
    closeAllFiles();
    throw;
  }
  // A record cut short leaves its file open, as the slot's rules say, until closeAllFiles.
  if (stored < destinations.size()) {
    fail(Kind::pastEndOfFile, Operation::read, name,
         "it holds " + std::to_string(stored) + (stored == 1 ? " field" : " fields") + "; " +
             std::to_string(destinations.size()) + " are read");
  }
  closeAllFiles();
}

void RecordFile::closeAllFiles() {
  if (openFile_ == nullptr) return;
  std::fclose(openFile_);
  openFile_ = nullptr;
}

}  // namespace orx
