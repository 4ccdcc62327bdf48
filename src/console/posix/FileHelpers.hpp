#pragma once

#include <cstddef>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>

namespace orx {

// Writes all of `bytes` to the descriptor, going on after a signal and waiting while a non-blocking
// descriptor is full. False on a failure, with errno saying why.
bool writeAll(int descriptor, std::string_view bytes);

// The file's bytes, at most `limit` of them. Throws std::system_error ("cannot read": the caller names
// the file).
std::string readFile(const std::filesystem::path& path, std::size_t limit = std::numeric_limits<std::size_t>::max());

// A failed step of replacing a file, with the errno it met ("cannot write": the caller names the file).
class FileReplaceError : public std::system_error {
 public:
  enum class Step { creating, writing, renaming };
  FileReplaceError(Step step, int error, const std::string& what)
      : std::system_error(error, std::generic_category(), what), step_(step) {}
  Step step() const { return step_; }

 private:
  Step step_;
};

// A new version of a file, written beside it and renamed over it only when whole, so that the file
// holds either its old contents or all of the new ones. The temporary file's name starts with a dot
// and ends in ".tmp", apart from the names the program itself gives. It is created with the
// permissions the umask allows and removed unless committed.
class ReplacementFile {
 public:
  // Throws FileReplaceError (creating).
  explicit ReplacementFile(std::filesystem::path target);
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // For changing the new file's owner or permissions before it is committed.
  int descriptor() const { return descriptor_; }
  // Throws FileReplaceError (writing).
  void write(std::string_view bytes);
  // Syncs and closes the new file, so that it is whole on the disk and holds no descriptor while it
  // waits for its commit; nothing when done already. Throws FileReplaceError (writing).
  void finish();
  // Finishes the new file, renames it over the target and syncs the folder, so that the rename
  // itself reaches the disk. Throws FileReplaceError (writing, renaming).
  void commit();

 private:
  std::filesystem::path target_;
  std::filesystem::path temporary_;
  int descriptor_ = -1;
  bool committed_ = false;
};

// Replaces the file's contents with `bytes` through a ReplacementFile.
void replaceFile(const std::filesystem::path& path, std::string_view bytes);

// Makes a write beyond the file size limit fail with EFBIG instead of killing the program: part of the
// program's signal set-up at start-up. Leaves a handler someone else installed alone.
void catchFileSizeSignal();

}  // namespace orx
