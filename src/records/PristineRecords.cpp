/*
 * Makes the record files of one folder match those of another. restorePristineRecords lists the
 * pristine names, takes the data folder's lock, writes the records that are missing or differ, and
 * last removes those the pristine list lacks. Both folders are listed by recordFileNames, so a
 * file whose name fails its test is neither copied nor removed. An error stops the work where it
 * stands, with the records already replaced left so.
 */
#include "records/PristineRecords.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>
#include <string_view>
#include <system_error>

#include "console/posix/FileHelpers.hpp"
#include "records/RecordFileName.hpp"
#include "records/RecordLock.hpp"

namespace orx {

namespace {

namespace fs = std::filesystem;

// As long as a record read or write waits for the lock.
constexpr std::chrono::milliseconds lockTimeout{5000};

// The name must already be in the form formRecordFileName gives it. The extension is compared with
// its case, so "A.dat" is not a record here.
bool isRecordFileName(const std::string& name) {
  static constexpr std::array<std::string_view, 3> recordExtensions{".DAT", ".HST", ".INV"};
  const std::string extension = fs::path(name).extension().string();
  return std::find(recordExtensions.begin(), recordExtensions.end(), extension) != recordExtensions.end() &&
         formRecordFileName(name) == name;
}

std::string shown(const fs::path& path) { return path.string(); }

// The file's bytes, or none when it is missing.
std::optional<std::string> contentsIfPresent(const fs::path& path) {
  std::error_code failure;
  // Looks at the entry itself and not where a link leads. A link to nothing therefore counts as
  // present, but fails to read and gives none all the same.
  if (!fs::exists(fs::symlink_status(path, failure))) return std::nullopt;
  try {
    return readFile(path);
  } catch (const std::system_error&) {
    return std::nullopt;  // unreadable: replaced like a file that differs
  }
}

}  // namespace

std::vector<std::string> recordFileNames(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code failure;
  fs::directory_iterator entries(folder, failure);
  if (failure) throw PristineRecordsError("cannot read the folder " + shown(folder) + ": " + failure.message());
  for (const fs::directory_entry& entry : entries) {
    const std::string name = entry.path().filename().string();
    // An entry whose type cannot be found out counts as not regular and is left out, without an
    // error.
    if (isRecordFileName(name) && entry.is_regular_file(failure)) names.push_back(name);
  }
  // restorePristineRecords searches this list with std::binary_search, which needs it sorted.
  std::sort(names.begin(), names.end());
  return names;
}

void restorePristineRecords(const fs::path& pristineFolder, const fs::path& dataFolder) {
  // Read before the lock is taken and before anything changes, so an unreadable pristine folder
  // leaves the data folder as it was.
  const std::vector<std::string> pristine = recordFileNames(pristineFolder);
  const RecordLock lock(dataFolder, RecordLock::Mode::exclusive, lockTimeout);
  if (lock.busy()) throw PristineRecordsError("the data folder " + shown(dataFolder) + " is locked by another session");
  for (const std::string& name : pristine) {
    std::string bytes;
    try {
      bytes = readFile(pristineFolder / name);
    } catch (const std::system_error& error) {
      throw PristineRecordsError("cannot read " + shown(pristineFolder / name) + ": " + error.code().message());
    }
    // None never equals a string, so a missing record is written even when the pristine one is
    // empty.
    if (contentsIfPresent(dataFolder / name) == bytes) continue;
    try {
      replaceFile(dataFolder / name, bytes);
    } catch (const std::system_error& error) {
      throw PristineRecordsError("cannot write " + shown(dataFolder / name) + ": " + error.code().message());
    }
  }
  for (const std::string& name : recordFileNames(dataFolder)) {
    if (std::binary_search(pristine.begin(), pristine.end(), name)) continue;
    std::error_code failure;
    // remove also returns false when the file is already gone; only a set error code is a failure.
    if (!fs::remove(dataFolder / name, failure) && failure) {
      throw PristineRecordsError("cannot remove " + shown(dataFolder / name) + ": " + failure.message());
    }
  }
}

}  // namespace orx
